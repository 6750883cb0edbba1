/*
 * Draws the live view as a scene-graph tree kept across frames: a mirrored texture of the newest
 * camera frame, then triangle meshes for the skeleton's lines and dots. A poll timer runs only
 * while the item is visible in a window. It asks for an update when the frame number or the
 * reading changes, or while the skeleton glides. updatePaintNode then refreshes the nodes,
 * smoothing the landmarks through the preview state unless smoothMotion is off.
 */
#include "views/live_view.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <cmath>
#include <numbers>

namespace trellan::views {

namespace {

// Checks for a new frame or reading this often while the item is on screen; a camera
// delivers at most 30 frames a second.
constexpr int kPollMs = 15;
// Each dot is a fan of 12 triangles, 36 vertices.
constexpr int kDotSegments = 12;

// Poor, and any value the switch does not list, falls through to the red.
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

// The scene graph's parts of the view, kept across frames.
struct Nodes : QSGNode {
    QSGSimpleTextureNode* picture = nullptr;
    QSGGeometryNode* lines = nullptr;
    QSGGeometryNode* dots = nullptr;
    // The frame whose pixels the texture holds, so a repaint of the same frame reuses it.
    std::uint64_t frameNumber = 0;
};

// The node owns its geometry and material, so they go with the tree; it starts with no vertices.
QSGGeometryNode* colourNode(QSGNode* parent) {
    auto* node = new QSGGeometryNode;
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    auto* material = new QSGFlatColorMaterial;
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    parent->appendChildNode(node);
    return node;
}

void setColour(QSGGeometryNode* node, QColor colour, qreal opacity) {
    colour.setAlphaF(opacity);
    auto* material = static_cast<QSGFlatColorMaterial*>(node->material());
    // Only a changed colour marks the material dirty.
    if (material->color() != colour) {
        material->setColor(colour);
        node->markDirty(QSGNode::DirtyMaterial);
    }
}

// Thick lines and round dots as triangles: line widths above one pixel are not portable.
void fillTriangles(QSGGeometryNode* node, const std::vector<QPointF>& points) {
    QSGGeometry* g = node->geometry();
    // Reallocated to the exact count on each paint; an empty list leaves nothing to draw.
    g->allocate(static_cast<int>(points.size()));
    QSGGeometry::Point2D* v = g->vertexDataAsPoint2D();
    for (std::size_t i = 0; i < points.size(); ++i) {
        v[i].set(static_cast<float>(points[i].x()), static_cast<float>(points[i].y()));
    }
    node->markDirty(QSGNode::DirtyGeometry);
}

void addSegment(std::vector<QPointF>& out, QPointF a, QPointF b, qreal width) {
    const QPointF d = b - a;
    const qreal length = std::hypot(d.x(), d.y());
    if (length <= 0) return;
    // n is the normal scaled to half the width, and the two triangles cover the quad. E.g.
    // a=(0,0), b=(10,0), width 2 gives n=(0,1) and corners (0,1), (10,1), (10,−1), (0,−1).
    const QPointF n(-d.y() / length * width / 2, d.x() / length * width / 2);
    out.insert(out.end(), {a + n, b + n, b - n, a + n, b - n, a - n});
}

void addDot(std::vector<QPointF>& out, QPointF c, qreal radius) {
    for (int i = 0; i < kDotSegments; ++i) {
        const double a0 = 2 * std::numbers::pi * i / kDotSegments;
        const double a1 = 2 * std::numbers::pi * (i + 1) / kDotSegments;
        out.push_back(c);
        out.push_back(c + QPointF(radius * std::cos(a0), radius * std::sin(a0)));
        out.push_back(c + QPointF(radius * std::cos(a1), radius * std::sin(a1)));
    }
}

}  // namespace

LiveView::LiveView(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &LiveView::poll);
}

void LiveView::setMonitor(MonitorModel* monitor) {
    if (monitor == m_monitor) return;
    m_monitor = monitor;
    emit monitorChanged();
    update();
}

void LiveView::itemChange(ItemChange change, const ItemChangeData& value) {
    // Joining or leaving a window counts as well as visibility; the base class still gets every
    // change.
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) {
        // Nothing is checked while the view is off screen (the window hidden to the tray).
        if (isVisible() && window()) {
            m_poll.start();
        } else {
            m_poll.stop();
        }
    }
    QQuickItem::itemChange(change, value);
}

void LiveView::poll() {
    // Also skipped while the window itself is hidden.
    if (!m_monitor || (window() && !window()->isVisible())) return;
    const CameraFrame frame = m_monitor->newestFrame();
    const auto& snapshot = m_monitor->snapshot();
    // Readings are compared by address: a new shared reading has a new pointer.
    const void* reading = snapshot ? snapshot->latestReading.get() : nullptr;
    if (frame.number != m_frameNumber || reading != m_readingShown || m_gliding) update();
}

QSGNode* LiveView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* nodes = static_cast<Nodes*>(old);
    if (!nodes) {
        nodes = new Nodes;
        nodes->lines = colourNode(nodes);
        nodes->dots = colourNode(nodes);
    }
    // Without a monitor or window, the nodes keep what they last showed.
    if (!m_monitor || !window()) return nodes;

    const double w = width();
    const double h = height();
    const CameraFrame frame = m_monitor->newestFrame();
    const std::shared_ptr<const MonitorSnapshot> snapshot = m_monitor->snapshot();
    const std::shared_ptr<const LiveReading> reading = snapshot ? snapshot->latestReading : nullptr;
    // Recorded here so that poll compares against what this paint drew.
    m_frameNumber = frame.number;
    m_readingShown = reading.get();

    // No usable frame: the smoothing restarts and the picture, lines and dots are emptied.
    if (!frame.image || frame.image->width <= 0 || frame.image->height <= 0) {
        resetPreview(m_preview);
        if (nodes->picture) nodes->picture->setRect(QRectF());
        fillTriangles(nodes->lines, {});
        fillTriangles(nodes->dots, {});
        m_gliding = false;
        return nodes;
    }

    const Image& image = *frame.image;
    const CoverFit fit = coverFit(w, h, image.width, image.height);
    if (!nodes->picture) {
        // Made with the first frame: a texture node must never be drawn without a texture.
        nodes->picture = new QSGSimpleTextureNode;
        nodes->picture->setOwnsTexture(true);
        nodes->picture->setTextureCoordinatesTransform(QSGSimpleTextureNode::MirrorHorizontally);
        nodes->prependChildNode(nodes->picture);
        nodes->frameNumber = 0;
    }
    // A texture is made only for a new frame number; setOwnsTexture gives the textures to the
    // node.
    if (nodes->frameNumber != frame.number || !nodes->picture->texture()) {
        // The image wraps the frame's pixels; the texture takes its own copy at creation.
        const QImage picture(image.pixels.data(), image.width, image.height, image.stride,
                             QImage::Format_BGR888);
        nodes->picture->setTexture(window()->createTextureFromImage(picture));
        nodes->frameNumber = frame.number;
    }
    // Mirrored: the texture's flip keeps the rectangle where the cover fit puts it.
    nodes->picture->setRect(
        QRectF(w - fit.offsetX - fit.width, fit.offsetY, fit.width, fit.height));

    // A changed reset count in the snapshot discards the smoothed state.
    if (snapshot && snapshot->previewResets != m_previewResets) {
        m_previewResets = snapshot->previewResets;
        resetPreview(m_preview);
    }
    std::vector<QPointF> lines;
    std::vector<QPointF> dots;
    m_gliding = false;
    if (reading && !reading->landmarks.empty()) {
        const PoseFrame& landmarks = reading->landmarks;
        std::vector<Point> points;
        // Smoothing steps the preview toward the landmarks by steady-clock milliseconds; without
        // it the raw coordinates are drawn.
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
        for (const auto& [a, b] : kSkeletonConnections) {
            const std::size_t i = idx(a);
            const std::size_t j = idx(b);
            // Connections to landmarks past the point list, or to landmarks not drawn, are
            // skipped.
            if (i >= points.size() || j >= points.size()) continue;
            if (!isDrawn(landmarks[i]) || !isDrawn(landmarks[j])) continue;
            addSegment(lines, at(i), at(j), m_lineWidth);
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (isDrawn(landmarks[i])) addDot(dots, at(i), m_dotRadius);
        }
        // The colour follows the score's class, with lines fainter than dots.
        const QColor colour = ringColorFor(classifyScore(reading->score));
        setColour(nodes->lines, colour, 0.55);
        setColour(nodes->dots, colour, 0.9);
    } else {
        // No reading or no landmarks: the smoothing restarts and both meshes are emptied below.
        resetPreview(m_preview);
    }
    fillTriangles(nodes->lines, lines);
    fillTriangles(nodes->dots, dots);
    // While gliding, the next paint is scheduled at once rather than at the next poll.
    if (m_gliding) update();
    return nodes;
}

}  // namespace trellan::views
