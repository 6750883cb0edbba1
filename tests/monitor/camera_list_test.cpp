// Which video nodes are webcams to pick: capture nodes that stream, asked by their
// capabilities, not by their names.

#include <linux/videodev2.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "monitor/camera/camera_list.h"

namespace trellan {
namespace {

// V4L2 sets this flag in the device-wide capabilities when the per-node device_caps field is
// filled in.
constexpr std::uint32_t kDeviceCaps = V4L2_CAP_DEVICE_CAPS;
// The pair the tests treat as a usable camera node: video capture plus streaming I/O.
constexpr std::uint32_t kCapture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
// A metadata capture node also streams, but it carries no video frames.
constexpr std::uint32_t kMeta = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;

TEST(CameraList, OnlyStreamingCaptureNodesAreCameras) {
    struct Case {
        const char* name;
        NodeCapabilities caps;
        bool camera;
    };
    // Each case gives the device-wide capabilities first and the per-node field second.
    const Case cases[] = {
        // A UVC webcam: the device can do both, each node says what it does itself.
        {"a UVC capture node", {kCapture | kMeta | kDeviceCaps, kCapture}, true},
        {"the same camera's metadata node", {kCapture | kMeta | kDeviceCaps, kMeta}, false},
        {"a loopback output node",
         {V4L2_CAP_VIDEO_OUTPUT | kCapture | kDeviceCaps,
          V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING},
         false},
        {"a capture node that cannot stream (read() only)",
         {V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE | kDeviceCaps,
          V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE},
         false},
        {"an old driver without per-node capabilities", {kCapture, 0}, true},
        // Without the flag the per-node field is not filled in and must not be read.
        {"an old driver's stale per-node field is ignored", {kMeta, kCapture}, false},
        {"a radio tuner", {V4L2_CAP_RADIO | V4L2_CAP_TUNER | kDeviceCaps, V4L2_CAP_RADIO}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result depends on the per-node field only when the device-wide flag says it is
        // valid.
        EXPECT_EQ(isVideoCaptureNode(c.caps), c.camera);
    }
}

TEST(CameraList, KeepsTheOrderAndDropsNodesThatAreNoCameraOrDoNotAnswer) {
    // Each device is id, name, node; the by-id entry's node is /dev/video4, the path that is
    // queried.
    const std::vector<CameraDevice> devices = {
        {"/dev/video0", "Integrated Camera", "/dev/video0"},
        {"/dev/video1", "Integrated Camera", "/dev/video1"},  // its metadata node
        {"/dev/video2", "Busy or gone", "/dev/video2"},
        {"/dev/v4l/by-id/usb-BRIO-video-index0", "Logitech BRIO", "/dev/video4"},
    };
    const std::map<std::string, NodeCapabilities> answers = {
        {"/dev/video0", {kCapture | kMeta | kDeviceCaps, kCapture}},
        {"/dev/video1", {kCapture | kMeta | kDeviceCaps, kMeta}},
        {"/dev/video4", {kCapture | kDeviceCaps, kCapture}},
    };
    std::vector<std::string> asked;
    // The probe gets each node path; a node without an entry answers with no capabilities, as a
    // busy or vanished node would.
    const auto cameras = captureCameras(devices, [&](const std::filesystem::path& node) {
        asked.push_back(node.string());
        const auto it = answers.find(node.string());
        return it == answers.end() ? std::nullopt : std::optional(it->second);
    });
    // Order is kept: the metadata node and the unanswered node are dropped, the rest stay as
    // given.
    EXPECT_EQ(cameras, (std::vector<CameraDevice>{devices[0], devices[3]}));
    EXPECT_EQ(asked, (std::vector<std::string>{"/dev/video0", "/dev/video1", "/dev/video2",
                                               "/dev/video4"}));
}

TEST(CameraList, AFileThatIsNoDeviceDoesNotAnswer) {
    // The process id in the name keeps concurrent test processes from sharing the file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("trellan-not-a-camera-" + std::to_string(::getpid()));
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    // A regular file and a missing path must both yield no capabilities rather than an error or a
    // guess.
    EXPECT_FALSE(queryCapabilities(path).has_value());
    EXPECT_FALSE(queryCapabilities("/nonexistent/video0").has_value());
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace trellan
