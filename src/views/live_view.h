#pragma once
// The live view: the newest camera frame, mirrored and covering the item, with the posture
// skeleton of the latest reading drawn over it in the colour of its class. Drawn through the
// scene graph, and only when a new frame or reading arrives or while the skeleton still
// glides: a still scene costs nothing.

#include <QtQml/qqmlregistration.h>
#include <QQuickItem>
#include <QTimer>
#include <memory>

#include "monitor/frame_slot.h"
#include "monitor/monitor_snapshot.h"
#include "views/live_preview.h"
#include "views/monitor_model.h"

namespace trellan::views {

class LiveView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Qualified, so the QML tools match it with the registered type.
    Q_PROPERTY(trellan::views::MonitorModel* monitor READ monitor WRITE setMonitor NOTIFY monitorChanged)
    // Line width and dot radius of the skeleton, logical pixels.
    Q_PROPERTY(qreal lineWidth MEMBER m_lineWidth NOTIFY styleChanged)
    Q_PROPERTY(qreal dotRadius MEMBER m_dotRadius NOTIFY styleChanged)
    // The nudge snapshot draws the reading as it is, without the motion smoothing.
    Q_PROPERTY(bool smoothMotion MEMBER m_smoothMotion NOTIFY styleChanged)

public:
    explicit LiveView(QQuickItem* parent = nullptr);

    MonitorModel* monitor() const { return m_monitor; }
    void setMonitor(MonitorModel* monitor);

signals:
    void monitorChanged();
    void styleChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void poll();

    MonitorModel* m_monitor = nullptr;
    QTimer m_poll;
    std::uint64_t m_frameNumber = 0;
    const void* m_readingShown = nullptr;
    std::uint64_t m_previewResets = 0;
    bool m_gliding = false;
    PreviewState m_preview;
    qreal m_lineWidth = 2;
    qreal m_dotRadius = 4;
    bool m_smoothMotion = true;
};

}  // namespace trellan::views
