#pragma once
// A video file played in a loop at its own frame rate on a capture thread, as if it were a
// webcam: the demo camera ("demo") and any video ("file:" followed by a path). A file that
// cannot be decoded any more ends the stream.

#include <filesystem>
#include <memory>

#include "monitor/camera/capture_camera.h"

namespace trellan {

class VideoFileCamera final : public CaptureCamera {
public:
    // `demoClip` is what the id "demo" plays; empty plays the clip packed into the program.
    explicit VideoFileCamera(std::filesystem::path demoClip = {});
    ~VideoFileCamera() override;

    // Frames per second the file is played at.
    double framesPerSecond() const { return m_fps; }

private:
    struct Player;

    Result<void> open(const std::optional<std::string>& deviceId, std::string& name) override;
    void capture() override;
    void close() override;

    std::filesystem::path m_demoClip;
    double m_fps = 15;
    std::unique_ptr<Player> m_player;
};

}  // namespace trellan
