#pragma once
// The display and handwriting fonts travel inside the program; without them text falls back
// to the system's sans family.

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

namespace trellan::views {

// Adds the packaged fonts to the application; returns the files that could not be loaded.
QStringList loadThemeFonts();

// The weight that draws the design's 600 in `family`: 600 where the family has a semibold
// (or medium) face, else its regular. Asking for 600 from a family without one gets its bold,
// a good deal heavier and wider than the design (DejaVu Sans, Cantarell).
int semiBoldWeight(const QString& family);

// The width to wrap `text` at, at most `maximumWidth`, so that no paragraph ends on a lone
// word where a narrower measure avoids it: the narrowest width that keeps the number of
// lines. Text that fits on one line, or ends well already, keeps `maximumWidth`.
qreal balancedWidth(const QString& text, const QFont& font, qreal maximumWidth);

// Weights of the desktop's sans family and wrapping that reads well in any family, for the
// theme.
class ThemeFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int semiBold READ semiBold CONSTANT)

public:
    using QObject::QObject;
    int semiBold() const;
    Q_INVOKABLE qreal balancedWidth(const QString& text, const QFont& font,
                                    qreal maximumWidth) const;
};

}  // namespace trellan::views
