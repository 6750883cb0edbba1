#include "views/items/clip_player.h"

#include <QFile>
#include <QPainter>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "views/rules/live_preview.h"

namespace trellan::views {

namespace {

// Frames skipped in one tick at most; the pacer's lag limit normally stops catching up long
// before, this only bounds a clip whose times run wild.
constexpr int kMaxFramesPerTick = 16;

}  // namespace

ClipPlayer::ClipPlayer(QQuickItem* parent) : ImageItem(parent) {
    m_timer.setSingleShot(true);
    // Frame times of 33 ms: a coarse timer would round them to 5 % steps.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ClipPlayer::tick);
    m_elapsed.start();
    m_clock = [this] { return static_cast<double>(m_elapsed.nsecsElapsed()) / 1e6; };
}

ClipPlayer::~ClipPlayer() = default;

void ClipPlayer::setSource(const QString& source) {
    if (source == m_source) return;
    end();
    m_source = source;
    m_bytes.reset();
    emit sourceChanged();
    follow();
}

void ClipPlayer::setPlaying(bool playing) {
    if (playing == m_playing) return;
    m_playing = playing;
    emit playingChanged();
    follow();
}

void ClipPlayer::itemChange(ItemChange change, const ItemChangeData& value) {
    ImageItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) follow();
}

void ClipPlayer::setClock(std::function<double()> nowMs) {
    m_clock = std::move(nowMs);
}

double ClipPlayer::nowMs() const {
    return m_clock();
}

void ClipPlayer::follow() {
    // The window is followed from here rather than from the scene change alone: an item made
    // with a parent already in a window gets that change before it is a ClipPlayer.
    if (window() != m_window) {
        disconnect(m_windowVisible);
        m_window = window();
        if (m_window) {
            m_windowVisible =
                connect(m_window, &QWindow::visibleChanged, this, &ClipPlayer::follow);
        }
    }
    const bool wanted =
        m_playing && !m_source.isEmpty() && isVisible() && window() && window()->isVisible();
    if (wanted && !m_decoder) {
        begin();
    } else if (!wanted && m_decoder) {
        end();
    }
}

void ClipPlayer::fail(const QString& why) {
    end();
    if (why != m_error) {
        m_error = why;
        emit errorChanged();
    }
}

void ClipPlayer::begin() {
    if (!m_bytes) {
        QFile file(QStringLiteral(":") + m_source);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("'%1' is not among the packaged clips").arg(m_source));
            return;
        }
        const QByteArray data = file.readAll();
        m_bytes = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
    }
    auto decoder = vision::VideoDecoder::open(m_bytes, m_source.toStdString());
    if (!decoder) {
        fail(QString::fromStdString(decoder.error().message));
        return;
    }
    m_decoder = std::move(*decoder);
    m_pacer = ClipPacer(m_decoder->statedFps());
    m_pacer.start(nowMs());
    m_ahead.reset();
    emit activeChanged();
    if (!m_error.isEmpty()) {
        m_error.clear();
        emit errorChanged();
    }
    // The first frame at once, before the first paint.
    tick();
}

void ClipPlayer::end() {
    m_timer.stop();
    m_ahead.reset();
    if (!m_decoder) return;
    m_decoder.reset();
    emit activeChanged();
}

bool ClipPlayer::decodeAhead() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto frame = m_decoder->next();
        if (!frame) {
            fail(QString::fromStdString(frame.error().message));
            return false;
        }
        if (*frame) {
            m_ahead = **frame;
            return true;
        }
        // The end: start the loop over.
        m_pacer.looped();
        if (auto rewound = m_decoder->rewind(); !rewound) {
            fail(QString::fromStdString(rewound.error().message));
            return false;
        }
    }
    fail(QStringLiteral("'%1' holds no frame").arg(m_source));
    return false;
}

void ClipPlayer::tick() {
    if (!m_decoder) return;
    for (int i = 0; i < kMaxFramesPerTick; ++i) {
        if (!m_ahead && !decodeAhead()) return;
        const ClipPacer::Decision d = m_pacer.place(m_ahead->timeMs, nowMs());
        if (d.action == ClipPacer::Action::Wait) {
            m_timer.start(std::max(1, static_cast<int>(std::ceil(d.waitMs))));
            return;
        }
        const vision::VideoDecoder::Frame f = *m_ahead;
        m_ahead.reset();
        // Skipped frames still pass through the decoder; only the copy is saved.
        if (d.action == ClipPacer::Action::Drop) continue;
        // Shown: copied out, since the decoder reuses its buffer for the frame after.
        if (m_picture.width() != f.width || m_picture.height() != f.height) {
            m_picture = QImage(f.width, f.height, QImage::Format_BGR888);
        }
        for (int y = 0; y < f.height; ++y) {
            std::memcpy(m_picture.scanLine(y), f.bgr + static_cast<std::size_t>(y) * f.stride,
                        static_cast<std::size_t>(f.width) * 3);
        }
        ++m_framesShown;
        emit framesShownChanged();
        redraw();
    }
    // Still behind after the most frames one tick decodes: go on at the next turn of the loop.
    m_timer.start(0);
}

void ClipPlayer::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    if (m_picture.isNull() || w <= 0 || h <= 0) return;
    clipToCorners(painter, m_cornerRadius);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const CoverFit fit = coverFit(w, h, m_picture.width(), m_picture.height());
    painter->drawImage(QRectF(fit.offsetX, fit.offsetY, fit.width, fit.height), m_picture);
}

}  // namespace trellan::views
