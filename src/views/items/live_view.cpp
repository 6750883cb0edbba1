/*
 * Draws the live view as an ImageItem picture: a timer polls the monitor every 15 ms while the
 * item and its window can be seen, and asks for a redraw only when the frame number, the reading
 * or the gliding skeleton calls for one. draw fills the background, then either draws the scene
 * straight or draws it small, blurs it with OpenCV and stretches it back. drawScene caches the
 * scaled, mirrored frame and draws the skeleton over it. It records the frame and reading it
 * showed, which poll compares against.
 */
#include "views/items/live_view.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace trellan::views {

namespace {

// Checks for a new frame or reading this often while the item is on screen; a camera
// delivers at most 30 frames a second.
constexpr int kPollMs = 15;

// Poor, and any value the switch does not list, falls through to the last colour.
QColor ringColorFor(PostureClass cls) {
    switch (cls) {
        case PostureClass::Good:
            return QColor(0x7F, 0xA9, 0x8C);
        case PostureClass::Fair:
            return QColor(0xC7, 0xA3, 0x5C);
        case PostureClass::Poor:
            break;
    }
    return QColor(0xC2, 0x5E, 0x5E);
}

}  // namespace

LiveView::LiveView(QQuickItem* parent) : ImageItem(parent) {
    connect(this, &LiveView::styleChanged, this, [this] { redraw(); });
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &LiveView::poll);
}

void LiveView::setMonitor(MonitorModel* monitor) {
    if (monitor == m_monitor) return;
    m_monitor = monitor;
    emit monitorChanged();
    redraw();
}

void LiveView::itemChange(ItemChange change, const ItemChangeData& value) {
    if (change == ItemSceneChange) {
        // The old window's connection goes first, so only the current window's visibility is
        // followed.
        disconnect(m_windowShown);
        if (value.window) {
            m_windowShown =
                connect(value.window, &QWindow::visibleChanged, this, &LiveView::followVisibility);
        }
    }
    ImageItem::itemChange(change, value);
    // Polling starts or stops whenever the item's own visibility or its window changes.
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) followVisibility();
}

void LiveView::followVisibility() {
    // Nothing is checked while the view is off screen (the window hidden to the tray).
    if (isVisible() && window() && window()->isVisible()) {
        m_poll.start();
    } else {
        m_poll.stop();
    }
}

void LiveView::poll() {
    if (!m_monitor) return;
    const CameraFrame frame = m_monitor->newestFrame();
    const auto& snapshot = m_monitor->snapshot();
    const void* reading = snapshot ? snapshot->latestReading.get() : nullptr;
    // The reading is compared by address, so a new reading object redraws even if its values match
    // the last one.
    if (frame.number == m_frameNumber && reading == m_readingShown && !m_gliding) return;
    // Throttle: a skipped tick is retried on the next poll, because nothing it compared has been
    // recorded yet. With 100 ms, a new frame can wait up to about 115 ms, the next 15 ms tick
    // after the interval runs out.
    if (m_minIntervalMs > 0 && m_sincePaint.isValid() && m_sincePaint.elapsed() < m_minIntervalMs) {
        return;
    }
    m_sincePaint.start();
    redraw();
}

QImage LiveView::draw(QSize pixels, qreal devicePixelRatio) {
    const double w = width();
    const double h = height();
    // With no rounding and a fully opaque background no pixel needs alpha, so the canvas can drop
    // it.
    const bool opaque = m_cornerRadius <= 0 && m_background.alpha() == 255;
    QImage& picture = canvas(pixels, devicePixelRatio,
                             opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    clipToCorners(&painter, m_cornerRadius);
    if (m_background.alpha() > 0) painter.fillRect(QRectF(0, 0, w, h), m_background);
    if (m_blur <= 0) {
        drawScene(&painter, w, h);
        painter.end();
        return picture;
    }
    // Blurred at a fraction of the size: the result is smooth anyway, and costs little.
    const double scale = std::clamp(std::floor(m_blur / 2), 1.0, 8.0);
    // Example: a 300 x 200 item at scale 3 is blurred on a 100 x 67 image; never smaller than 1 x
    // 1.
    QImage small(std::max(1, static_cast<int>(std::ceil(w / scale))),
                 std::max(1, static_cast<int>(std::ceil(h / scale))), QImage::Format_RGB32);
    // Filled first, so what the scene leaves bare blurs against the background or black.
    small.fill(m_background.alpha() > 0 ? m_background : QColor(Qt::black));
    {
        QPainter p(&small);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.scale(1 / scale, 1 / scale);
        drawScene(&p, w, h);
    }
    // Wraps small's RGB32 pixels, four bytes each, with its row stride and no copy, so the blur
    // runs in place.
    cv::Mat pixelsOfSmall(small.height(), small.width(), CV_8UC4, small.bits(),
                          static_cast<std::size_t>(small.bytesPerLine()));
    // Sigma in small pixels: blur 20 at scale 8 is 2.5, which stretching by 8 brings back to about
    // 20 logical pixels.
    const double sigma = m_blur / scale;
    cv::GaussianBlur(pixelsOfSmall, pixelsOfSmall, cv::Size(0, 0), sigma, sigma,
                     cv::BORDER_REFLECT);
    painter.drawImage(QRectF(0, 0, w, h), small);
    painter.end();
    return picture;
}

void LiveView::drawScene(QPainter* painter, double w, double h) {
    // Cleared on every draw and set again only by the smoothing below; poll keeps redrawing while
    // it is true.
    m_gliding = false;
    if (!m_monitor) return;
    const CameraFrame frame = m_monitor->newestFrame();
    const std::shared_ptr<const MonitorSnapshot> snapshot = m_monitor->snapshot();
    const std::shared_ptr<const LiveReading> reading = snapshot ? snapshot->latestReading : nullptr;
    // Recorded even when nothing is drawn, so poll does not redraw the same empty frame again.
    m_frameNumber = frame.number;
    m_readingShown = reading.get();
    // With no usable image only the background shows, and the smoothing starts afresh with the
    // next frame.
    if (!frame.image || frame.image->width <= 0 || frame.image->height <= 0) {
        resetPreview(m_preview);
        return;
    }

    const trellan::Image& image = *frame.image;
    const CoverFit fit = coverFit(w, h, image.width, image.height);
    // Scaled and mirrored once per frame and size, so that repaints (the skeleton gliding,
    // a veil's blur) draw it without scaling.
    const QSize scaled(std::max(1, static_cast<int>(std::lround(fit.width))),
                       std::max(1, static_cast<int>(std::lround(fit.height))));
    // Rebuilt only for a new frame number or a new size; otherwise repaints reuse the cached
    // picture.
    if (m_pictureFrame != frame.number || m_picture.size() != scaled) {
        // Wraps the frame's three-byte pixels with their stride; the data is only read, the
        // const_cast just meets cv::Mat's signature.
        const cv::Mat source(image.height, image.width, CV_8UC3,
                             const_cast<std::uint8_t*>(image.pixels.data()),
                             static_cast<std::size_t>(image.stride));
        cv::Mat resized;
        cv::resize(source, resized, cv::Size(scaled.width(), scaled.height()), 0, 0,
                   cv::INTER_LINEAR);
        // Flip code 1 mirrors about the vertical axis, left to right.
        cv::flip(resized, resized, 1);
        m_picture = QImage(scaled, QImage::Format_RGB32);
        cv::Mat target(scaled.height(), scaled.width(), CV_8UC4, m_picture.bits(),
                       static_cast<std::size_t>(m_picture.bytesPerLine()));
        // Writes the four-byte result straight into m_picture's pixels.
        cv::cvtColor(resized, target, cv::COLOR_BGR2BGRA);
        m_pictureFrame = frame.number;
    }
    // Mirrored, so the cover fit's rectangle flips about the canvas's middle.
    painter->drawImage(QPointF(w - fit.offsetX - fit.width, fit.offsetY), m_picture);

    // A change in the snapshot's reset counter restarts the smoothing once; the counter is
    // remembered so it does not repeat.
    if (snapshot && snapshot->previewResets != m_previewResets) {
        m_previewResets = snapshot->previewResets;
        resetPreview(m_preview);
    }
    if (!reading || reading->landmarks.empty()) {
        resetPreview(m_preview);
        return;
    }
    const PoseFrame& landmarks = reading->landmarks;
    std::vector<Point> points;
    // Smoothed points step towards the landmarks on the steady clock's milliseconds; unsmoothed
    // ones are the landmarks as given.
    if (m_smoothMotion) {
        const double nowMs = std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
        stepPreview(m_preview, landmarks, reading.get(), nowMs);
        points = m_preview.rendered;
        m_gliding = isGliding(m_preview, landmarks);
    } else {
        for (const Landmark& l : landmarks) points.push_back({l.x, l.y});
    }
    auto at = [&](std::size_t i) {
        const Point p = mapMirrored(points[i], fit, w);
        return QPointF(p.x, p.y);
    };
    QColor colour = ringColorFor(classifyScore(reading->score));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Lines at 55% opacity, dots at 90%, in the same class colour.
    colour.setAlphaF(0.55);
    painter->setPen(QPen(colour, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto& [a, b] : kSkeletonConnections) {
        const std::size_t i = idx(a);
        const std::size_t j = idx(b);
        // A connection is skipped if either end has no point or that landmark is not to be drawn.
        if (i >= points.size() || j >= points.size()) continue;
        if (!isDrawn(landmarks[i]) || !isDrawn(landmarks[j])) continue;
        painter->drawLine(at(i), at(j));
    }
    colour.setAlphaF(0.9);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (isDrawn(landmarks[i])) painter->drawEllipse(at(i), m_dotRadius, m_dotRadius);
    }
    painter->restore();
}

}  // namespace trellan::views
