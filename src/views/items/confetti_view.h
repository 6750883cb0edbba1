#pragma once
// The closing step's confetti (views/rules/confetti.h), drawn in software.

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QTimer>
#include <vector>

#include "views/items/image_item.h"
#include "views/rules/confetti.h"

namespace trellan::views {

// The done step's confetti burst, drawn under the content; it takes no clicks.
class ConfettiView : public trellan::views::ImageItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit ConfettiView(QQuickItem* parent = nullptr);
    bool running() const { return m_timer.isActive(); }

    // A new burst across the item's box.
    Q_INVOKABLE void burst();
    void paint(QPainter* painter) override;

signals:
    void runningChanged();

private:
    void advance();

    std::vector<ConfettiPiece> m_pieces;
    QElapsedTimer m_elapsed;
    double m_lastS = 0;
    QTimer m_timer;
};

}  // namespace trellan::views
