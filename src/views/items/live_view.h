#pragma once
// The live view: the newest camera frame, mirrored and covering the item, with the posture
// skeleton of the latest reading drawn over it in the colour of its class. Drawn in
// software, and only when a new frame or reading arrives or while the skeleton still
// glides: a still scene costs nothing, and a hidden view holds no picture. It can round its
// corners (the nudge card) and blur its picture (the veils over the camera).

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <memory>

#include "monitor/camera/frame_slot.h"
#include "monitor/monitor_snapshot.h"
#include "views/items/image_item.h"
#include "views/rules/live_preview.h"
#include "views/models/monitor_model.h"

namespace trellan::views {

class LiveView : public trellan::views::ImageItem {
    Q_OBJECT
    QML_ELEMENT
    // Qualified, so the QML tools match it with the registered type.
    Q_PROPERTY(
        trellan::views::MonitorModel* monitor READ monitor WRITE setMonitor NOTIFY monitorChanged)
    // Line width and dot radius of the skeleton, logical pixels.
    Q_PROPERTY(qreal lineWidth MEMBER m_lineWidth NOTIFY styleChanged)
    Q_PROPERTY(qreal dotRadius MEMBER m_dotRadius NOTIFY styleChanged)
    // The nudge snapshot draws the reading as it is, without the motion smoothing.
    Q_PROPERTY(bool smoothMotion MEMBER m_smoothMotion NOTIFY styleChanged)
    // The least time between two pictures, ms; 0 draws every camera frame.
    Q_PROPERTY(int minFrameIntervalMs MEMBER m_minIntervalMs NOTIFY styleChanged)
    // Rounded corners, and the colour under the picture; transparent by default.
    Q_PROPERTY(qreal cornerRadius MEMBER m_cornerRadius NOTIFY styleChanged)
    Q_PROPERTY(QColor backgroundColor MEMBER m_background NOTIFY styleChanged)
    // A blur over the whole view, as a stylesheet's blur length; 0 draws it sharp.
    Q_PROPERTY(qreal blurRadius MEMBER m_blur NOTIFY styleChanged)

public:
    explicit LiveView(QQuickItem* parent = nullptr);

    MonitorModel* monitor() const { return m_monitor; }
    void setMonitor(MonitorModel* monitor);

signals:
    void monitorChanged();
    void styleChanged();

protected:
    QImage draw(QSize pixels, qreal devicePixelRatio) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void followVisibility();
    void poll();
    // The picture and the skeleton, unblurred, on a canvas of `w` x `h`.
    void drawScene(QPainter* painter, double w, double h);

    MonitorModel* m_monitor = nullptr;
    QTimer m_poll;
    QMetaObject::Connection m_windowShown;
    std::uint64_t m_frameNumber = 0;
    const void* m_readingShown = nullptr;
    std::uint64_t m_previewResets = 0;
    bool m_gliding = false;
    PreviewState m_preview;
    QImage m_picture;  // the frame as drawn: scaled to the cover fit and mirrored
    std::uint64_t m_pictureFrame = 0;
    qreal m_lineWidth = 2;
    qreal m_dotRadius = 4;
    bool m_smoothMotion = true;
    int m_minIntervalMs = 0;
    QElapsedTimer m_sincePaint;
    qreal m_cornerRadius = 0;
    QColor m_background = Qt::transparent;
    qreal m_blur = 0;
};

}  // namespace trellan::views
