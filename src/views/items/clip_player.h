#pragma once
// Plays one of the clips packaged in the program's resources, muted (it has no sound at all)
// and looped, covering the item with rounded corners. It decodes from memory on the GUI thread, one
// frame ahead, paced by the frames' own times (clip_pacing); it decodes nothing while it is not
// playing, hidden, or its window is hidden, and lets its decoder go then.

#include <QtQml/qqmlregistration.h>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "views/items/image_item.h"
#include "views/rules/clip_pacing.h"
#include "vision/video_decoder.h"

namespace trellan::views {

class ClipPlayer : public trellan::views::ImageItem {
    Q_OBJECT
    QML_ELEMENT
    // The clip's path in the resources, such as "/videos/calibrate-posture.mp4".
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    // Whether the clip should play; it plays only while also visible in a visible window.
    Q_PROPERTY(bool playing READ playing WRITE setPlaying NOTIFY playingChanged)
    // Decoding right now.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    // Frames shown since the item was made; a picture is on screen once this is above 0.
    Q_PROPERTY(int framesShown READ framesShown NOTIFY framesShownChanged)
    // The picture is drawn clipped to corners of this radius, logical pixels.
    Q_PROPERTY(qreal cornerRadius MEMBER m_cornerRadius NOTIFY cornerRadiusChanged)
    // Why the clip does not play, empty when it does.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit ClipPlayer(QQuickItem* parent = nullptr);
    ~ClipPlayer() override;

    QString source() const { return m_source; }
    void setSource(const QString& source);
    bool playing() const { return m_playing; }
    void setPlaying(bool playing);
    bool active() const { return m_decoder != nullptr; }
    int framesShown() const { return m_framesShown; }
    QString error() const { return m_error; }

    // The time the pacing reads, ms on any monotonic clock; a steady clock unless set. Tests
    // hold it still, so that a slow decode cannot make a frame due.
    void setClock(std::function<double()> nowMs);

signals:
    void sourceChanged();
    void playingChanged();
    void activeChanged();
    void framesShownChanged();
    void errorChanged();
    void cornerRadiusChanged();

protected:
    void paint(QPainter* painter) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // Starts or stops decoding as playing, visibility and the window say.
    void follow();
    void begin();
    void end();
    void tick();
    // Decodes the next frame into the one held ahead, looping at the end. False on failure.
    bool decodeAhead();
    void fail(const QString& why);
    double nowMs() const;

    QString m_source;
    bool m_playing = false;
    QString m_error;
    int m_framesShown = 0;
    QPointer<QQuickWindow> m_window;  // whose visibility is followed
    QMetaObject::Connection m_windowVisible;

    vision::VideoDecoder::Bytes m_bytes;  // the clip's file, kept while the source stays
    std::unique_ptr<vision::VideoDecoder> m_decoder;
    // The decoded frame not shown yet; its pixels stay the decoder's until the next decode.
    std::optional<vision::VideoDecoder::Frame> m_ahead;
    ClipPacer m_pacer{0};
    QElapsedTimer m_elapsed;
    std::function<double()> m_clock;
    QTimer m_timer;
    QImage m_picture;  // the frame on screen, copied out of the decoder
    qreal m_cornerRadius = 0;
};

}  // namespace trellan::views
