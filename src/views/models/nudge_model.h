#pragma once
// What the nudge window shows: the warning text, the confirmation after a fix, and whether
// the card has slid in. The program's desktop side drives it; a click on the card asks for
// the main window.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QRect>
#include <QString>

namespace trellan::views {

class NudgeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program makes the one nudge model")
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool fixed READ fixed NOTIFY changed)
    Q_PROPERTY(bool entering READ entering NOTIFY changed)
    // Where the card sits in the window; the rest of the window is its see-through shadow.
    Q_PROPERTY(QRect card READ card CONSTANT)

public:
    using QObject::QObject;

    QString text() const { return m_text; }
    bool fixed() const { return m_fixed; }
    bool entering() const { return m_entering; }
    QRect card() const;

    // A new warning: its text, the confirmation cleared.
    void setText(const QString& text);
    // The card slides in afresh, or returns to its parked state.
    void setEntering(bool entering);
    void setFixed();

    Q_INVOKABLE void restoreMain() { emit restoreRequested(); }

signals:
    void changed();
    void restoreRequested();

private:
    QString m_text;
    bool m_fixed = false;
    bool m_entering = false;
};

}  // namespace trellan::views
