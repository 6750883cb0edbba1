/*
 * Checks the camera sources and the frame plumbing under them: how a device id becomes a target,
 * how V4L2 nodes are listed from a made-up sysfs and dev tree, and how the webcam and video-file
 * sources refuse what they cannot open with a cause in the error code. The file player is checked
 * on the demo clip, on a short clip that must loop and on a cut clip, with real time polled
 * through eventually(). The factory picks the source type from the id. FrameSlot and FrameFeed are
 * checked for buffer reuse, row-padding removal, frame numbering and frames that outlive their
 * slot or camera.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include "monitor/camera/camera_device.h"
#include "monitor/camera/frame_slot.h"
#include "monitor/camera/v4l2_camera.h"
#include "monitor/camera/video_file_camera.h"
#include "monitor/monitor_status.h"

namespace trellan {
namespace {

namespace fs = std::filesystem;

// TRELLAN_SOURCE_DIR comes from the build, so the clip is found in the source tree wherever the
// test runs.
const fs::path kDemoClip = fs::path(TRELLAN_SOURCE_DIR) / "assets/demo/demo.mp4";

// Waits for `condition`, polling; false when it has not come true within a long while (a
// failure guard, not a timing claim).
template <class Condition>
bool eventually(Condition condition) {
    // Polls every 5 ms and returns true as soon as the condition holds; after 20 s it gives up.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(CameraDeviceId, NamesTheSource) {
    struct Case {
        const char* name;
        std::optional<std::string> id;
        CameraTarget expected;
    };
    // "file:" is cut off to leave the path, spaces and all; "demo" names the clip and carries no
    // path.
    const Case cases[] = {
        {"none is the default webcam", std::nullopt, {CameraKind::DefaultWebcam, ""}},
        {"a device node", "/dev/video2", {CameraKind::Webcam, "/dev/video2"}},
        {"a stable id",
         "/dev/v4l/by-id/usb-Cam-video-index0",
         {CameraKind::Webcam, "/dev/v4l/by-id/usb-Cam-video-index0"}},
        {"the demo clip", "demo", {CameraKind::DemoClip, ""}},
        {"a video file", "file:/tmp/my clip.mp4", {CameraKind::VideoFile, "/tmp/my clip.mp4"}},
        {"empty text is a webcam that does not exist", "", {CameraKind::Webcam, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseCameraDeviceId(c.id), c.expected);
    }
}

// A made-up system: two cameras, the first with a metadata node, the second with a stable id.
struct FakeSystem {
    // Each process gets its own root, holding a sysfs-like tree, device files and a by-id folder.
    fs::path root = fs::temp_directory_path() / ("v4l-" + std::to_string(::getpid()));
    fs::path sys = root / "sys";
    fs::path dev = root / "dev";
    fs::path byId = root / "dev/v4l/by-id";

    FakeSystem() {
        fs::create_directories(byId);
        // video0 and video1 share a label, but video1 has index 1; the test expects only index-0
        // nodes listed.
        node("video0", "0", "Integrated Camera: Integrated C");
        node("video1", "1", "Integrated Camera: Integrated C");
        node("video10", "0", "USB Camera");
        // The by-id link points at video10, so that camera is listed under its stable id.
        fs::create_symlink(dev / "video10", byId / "usb-Vendor_USB_Camera-video-index0");
        // A folder with no index or name files; it must not be listed.
        fs::create_directories(sys / "not-a-device");
    }
    // Removes the whole made-up tree, links included.
    ~FakeSystem() { fs::remove_all(root); }
    void node(const std::string& name, const std::string& index, const std::string& label) {
        fs::create_directories(sys / name);
        std::ofstream(sys / name / "index") << index << "\n";
        std::ofstream(sys / name / "name") << label << "\n";
        std::ofstream(dev / name) << "";
    }
};

TEST(CameraDevices, ListsCaptureNodesInOrderWithStableIdsAndNames) {
    FakeSystem system;
    const auto devices = listCameraDevices(system.sys, system.dev, system.byId);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].id, (system.dev / "video0").string());
    EXPECT_EQ(devices[0].name, "Integrated Camera: Integrated C");
    EXPECT_EQ(devices[1].id, (system.byId / "usb-Vendor_USB_Camera-video-index0").string());
    EXPECT_EQ(devices[1].name, "USB Camera");
    // The id is the stable by-id path, while node stays the real device file it points to.
    EXPECT_EQ(devices[1].node, system.dev / "video10");
}

TEST(CameraDevices, AMachineWithoutCamerasListsNone) {
    EXPECT_TRUE(
        listCameraDevices("/nonexistent/sys", "/nonexistent/dev", "/nonexistent/by-id").empty());
}

TEST(V4l2CameraTest, MissingDevicesAndOtherIdsAreRefused) {
    struct Case {
        const char* name;
        std::optional<std::string> id;
        const char* message;
        const char* code;
    };
    const Case cases[] = {
        {"a node that does not exist", "/dev/video-that-is-not-there", "no camera at",
         "camera-not-found"},
        {"no camera on the machine", std::nullopt, "no camera found", "camera-not-found"},
        {"the demo clip is not a webcam", "demo", "is not a webcam id", "camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V4l2Camera::Options options;
        // With a sysfs folder that does not exist, the default webcam finds no camera at all.
        options.sysClassDir = "/nonexistent/sys";
        V4l2Camera camera(options);
        const auto started = camera.start(c.id);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().code, c.code);
        // Each case is checked by its code and a fragment of the message: a missing node or no
        // camera gives camera-not-found, a non-webcam id a plain camera code.
        EXPECT_NE(started.error().message.find(c.message), std::string::npos)
            << started.error().message;
        EXPECT_FALSE(camera.isLive());
        EXPECT_FALSE(camera.isFrameReady());
    }
}

// Nodes that exist and open but are no camera: the capability query tells them apart.
TEST(V4l2CameraTest, NodesThatAreNoCaptureDeviceAreRefused) {
    const fs::path plain =
        fs::temp_directory_path() / ("not-a-camera-" + std::to_string(::getpid()));
    // A regular file that opens fine; only the capability query tells it is no camera.
    std::ofstream(plain) << "frames";
    struct Case {
        const char* name;
        fs::path node;
    };
    const Case cases[] = {
        {"a regular file", plain},
        {"the null device", "/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        V4l2Camera::Options options;
        options.sysClassDir = "/nonexistent/sys";
        V4l2Camera camera(options);
        const auto started = camera.start(c.node.string());
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().code, "camera");
        // The message quotes the path in single quotes, so the test builds the exact text to look
        // for.
        const std::string expected =
            std::string(1, '\'').append(c.node.string()).append("' is not a video capture device");
        EXPECT_NE(started.error().message.find(expected), std::string::npos)
            << started.error().message;
        EXPECT_FALSE(camera.isLive());
    }
    fs::remove(plain);
}

// A node the user may not open is a permission problem, told apart from a missing camera. Root
// opens anything, so the check runs as the unprivileged user "nobody" in a child process.
TEST(V4l2CameraTest, ANodeThatMayNotBeOpenedIsAPermissionError) {
    const fs::path node =
        fs::temp_directory_path() / ("locked-camera-" + std::to_string(::getpid()));
    std::ofstream(node) << "";
    // Mode 0: no one but root may open it.
    ASSERT_EQ(::chmod(node.c_str(), 0), 0);
    // The child reports through its exit status, the only result a forked child hands back here.
    enum Outcome { Permission = 0, Started = 1, OtherError = 2, NoUser = 3 };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // Privileges are dropped only when running as root; setgid comes first because after
        // setuid a non-root process can no longer change its group.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(NoUser);
        }
        V4l2Camera::Options options;
        options.sysClassDir = "/nonexistent/sys";
        V4l2Camera camera(options);
        const auto started = camera.start(node.string());
        // _exit skips atexit handlers and stdio flushing, so the child does not run the test
        // framework's teardown a second time.
        if (started) ::_exit(Started);
        // Passes only when the error is a permission kind and names the node.
        const bool permission = started.error().kind == ErrorKind::PermissionDenied &&
                                started.error().message.find(node.string()) != std::string::npos;
        ::_exit(permission ? Permission : OtherError);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    fs::remove(node);
    ASSERT_TRUE(WIFEXITED(status));
    // If the child could not become nobody, the check cannot be made and the test is skipped.
    if (WEXITSTATUS(status) == NoUser) GTEST_SKIP() << "cannot become an unprivileged user";
    EXPECT_EQ(WEXITSTATUS(status), Permission);
}

TEST(VideoFileCameraTest, PlaysTheDemoClipAsACamera) {
    // The program plays the copy packed into it; tests may name a file instead.
    struct Case {
        const char* name;
        fs::path demoClip;
    };
    // An empty path selects the copy packed into the program; the second case plays the clip from
    // the source tree.
    const Case cases[] = {{"packed clip", {}}, {"clip file", kDemoClip}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFileCamera camera(c.demoClip);
        ASSERT_TRUE(camera.start("demo"));
        EXPECT_TRUE(camera.isLive());
        EXPECT_TRUE(camera.isFrameReady()) << "the first frame is there once it plays";
        // The demo clip is expected at 15 frames a second and 640 by 480.
        EXPECT_DOUBLE_EQ(camera.framesPerSecond(), 15);
        EXPECT_EQ(camera.name(), "Demo video");
        // Frames arrive in real time, so the test waits until at least five have come.
        ASSERT_TRUE(eventually([&] { return camera.frameCounter() >= 5; }));
        const CameraFrame newest = camera.newestFrame();
        EXPECT_GE(newest.number, 5u);
        EXPECT_GT(newest.timeMs, 0);
        ASSERT_TRUE(camera.frameSlot());
        // The slot's newest frame carries the same number as its counter.
        EXPECT_EQ(camera.frameSlot()->newest().number, camera.frameSlot()->counter())
            << "the slot hands out the frame with its own number";
        const auto frame = camera.currentFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->width, 640);
        EXPECT_EQ(frame->height, 480);
        EXPECT_EQ(frame->format, PixelFormat::Bgr8);
        // Packed BGR rows: 640 × 480 × 3 = 921600 bytes.
        EXPECT_EQ(frame->pixels.size(), 640u * 480u * 3u);
        camera.stop();
        EXPECT_FALSE(camera.isLive());
        EXPECT_FALSE(camera.isFrameReady());
        EXPECT_FALSE(camera.currentFrame());
        camera.stop();  // idempotent
    }
}

TEST(VideoFileCameraTest, AnyVideoByItsFileId) {
    // The demo path does not exist, so only the file: id can open anything here.
    VideoFileCamera camera("/nonexistent/demo.mp4");
    ASSERT_TRUE(camera.start("file:" + kDemoClip.string()));
    EXPECT_TRUE(camera.isFrameReady());
    // A file id's name is the file's own name.
    EXPECT_EQ(camera.name(), "demo.mp4");
}

// 10 frames at 100 a second: the file ends every 0.1 s, and the camera plays on.
TEST(VideoFileCameraTest, PlaysAgainFromTheStartAtTheEnd) {
    const fs::path clip =
        fs::temp_directory_path() / ("loop-" + std::to_string(::getpid()) + ".avi");
    {
        // Ten MJPG frames of 64 by 48 at 100 a second, each a uniform grey of i × 20.
        cv::VideoWriter writer(clip.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 100,
                               cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 10; ++i) writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(i * 20)));
    }
    VideoFileCamera camera("/nonexistent/demo.mp4");
    ASSERT_TRUE(camera.start("file:" + clip.string()));
    EXPECT_DOUBLE_EQ(camera.framesPerSecond(), 100);
    // 35 frames is more than three passes through a 10-frame file; stopping on a dead stream keeps
    // a failure from waiting the full 20 s.
    ASSERT_TRUE(eventually([&] { return camera.frameCounter() >= 35 || !camera.isLive(); }));
    EXPECT_TRUE(camera.isLive()) << "the stream ended at the end of the file";
    EXPECT_GE(camera.frameCounter(), 35u);
    const auto frame = camera.currentFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, 64);
    EXPECT_EQ(frame->height, 48);
    camera.stop();
    fs::remove(clip);
}

// A clip cut in half still plays: what it holds loops.
TEST(VideoFileCameraTest, ACutClipPlaysWhatItHolds) {
    // Reads the whole demo clip so its first half can be written out as a truncated copy.
    std::ifstream in(kDemoClip, std::ios::binary);
    const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
    const fs::path cut = fs::temp_directory_path() / ("cut-" + std::to_string(::getpid()) + ".mp4");
    std::ofstream(cut, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    VideoFileCamera camera("/nonexistent/demo.mp4");
    // The first frame must still be ready although the file stops partway.
    ASSERT_TRUE(camera.start("file:" + cut.string()));
    EXPECT_TRUE(camera.isFrameReady());
    camera.stop();
    fs::remove(cut);
}

TEST(VideoFileCameraTest, WhatCannotBePlayedIsRefused) {
    const fs::path notVideo = fs::temp_directory_path() / "not-a-video.mp4";
    std::ofstream(notVideo) << "this is text";
    const fs::path notes = fs::temp_directory_path() / "notes.txt";
    std::ofstream(notes) << "these are notes\n";
    // A pipe that nobody writes to: opening it for reading would wait forever.
    const fs::path fifo = fs::temp_directory_path() / ("camera-fifo-" + std::to_string(::getpid()));
    // mkfifo fails if the path exists, so any earlier file there is removed first.
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::optional<std::string> id;
        const char* code;
        std::string message = "";
    };
    const Case cases[] = {
        {"a missing demo clip", "demo", "camera-not-found"},
        {"a missing file", "file:/nonexistent/clip.mp4", "camera-not-found"},
        {"a pipe", "file:" + fifo.string(), "camera-not-found"},
        {"a folder", "file:" + fs::temp_directory_path().string(), "camera-not-found"},
        {"a file that is no video", "file:" + notVideo.string(), "camera-not-a-video",
         "is not a video"},
        {"a text file", "file:" + notes.string(), "camera-not-a-video",
         "the file '" + notes.string() + "' is not a video ("},
        {"a webcam id", "/dev/video0", "camera"},
        {"the default webcam", std::nullopt, "camera"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoFileCamera camera("/nonexistent/demo.mp4");
        const auto started = camera.start(c.id);
        ASSERT_FALSE(started);
        EXPECT_EQ(started.error().code, c.code);
        EXPECT_NE(started.error().message.find(c.message), std::string::npos)
            << started.error().message;
        EXPECT_FALSE(camera.isLive());
    }
    fs::remove(notVideo);
    fs::remove(notes);
    fs::remove(fifo);
}

TEST(SystemCameras, TheIdChoosesThePlayerOrTheWebcam) {
    // Demo and file: ids make a VideoFileCamera; a device path or no id makes a V4l2Camera.
    const CameraFactory make = systemCameraFactory(kDemoClip);
    EXPECT_TRUE(dynamic_cast<VideoFileCamera*>(make(std::string("demo")).get()));
    EXPECT_TRUE(dynamic_cast<VideoFileCamera*>(make(std::string("file:/x.mp4")).get()));
    EXPECT_TRUE(dynamic_cast<V4l2Camera*>(make(std::nullopt).get()));
    EXPECT_TRUE(dynamic_cast<V4l2Camera*>(make(std::string("/dev/video0")).get()));
}

// The bytes of a BGR picture `height` rows high, rows of `stride` bytes, all one value.
std::vector<std::uint8_t> picture(int height, std::size_t stride, std::uint8_t value) {
    return std::vector<std::uint8_t>(stride * static_cast<std::size_t>(height), value);
}

TEST(FrameSlotTest, ReusesABufferOnlyWhenNobodyHoldsIt) {
    FrameSlot slot;
    const auto pixels = picture(4, 18, 1);
    // 6 pixels by 4 rows, 18 bytes a row (6 × 3, no padding), taken at 10 ms.
    slot.publish(pixels.data(), 6, 4, 18, 10);
    const std::uint8_t* first = slot.newest().image->pixels.data();
    slot.publish(pixels.data(), 6, 4, 18, 20);  // the first frame's buffer goes back to the pool
    slot.publish(pixels.data(), 6, 4, 18, 30);  // and is filled again
    EXPECT_EQ(slot.newest().image->pixels.data(), first);
    EXPECT_EQ(slot.counter(), 3u);

    // This reference keeps the newest buffer in use, so later publishes must not write into it.
    const auto held = slot.newest().image;
    for (int i = 0; i < 6; ++i) {
        slot.publish(pixels.data(), 6, 4, 18, 40 + i);
        EXPECT_NE(slot.newest().image->pixels.data(), held->pixels.data())
            << "a held frame is never reused";
    }
    // The held frame keeps its size and pixels through six more publishes.
    EXPECT_EQ(held->width, 6);
    EXPECT_EQ(held->pixels[0], 1);
    slot.clear();
    EXPECT_FALSE(slot.newest().image);
}

TEST(FrameSlotTest, AFrameCarriesItsNumberAndTimeAndDropsRowPadding) {
    FrameSlot slot;
    EXPECT_FALSE(slot.newest().image);
    EXPECT_EQ(slot.newest().number, 0u);
    // Rows of 2 pixels (6 bytes) padded to 8 bytes, as a decoder may deliver them.
    std::vector<std::uint8_t> padded = {1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99};
    // 2 by 2 pixels with 8-byte rows, published twice at different times.
    slot.publish(padded.data(), 2, 2, 8, 1234.5);
    slot.publish(padded.data(), 2, 2, 8, 1267.5);
    const CameraFrame frame = slot.newest();
    // The number counts publishes and the time is the last one's.
    EXPECT_EQ(frame.number, 2u);
    EXPECT_DOUBLE_EQ(frame.timeMs, 1267.5);
    ASSERT_TRUE(frame.image);
    // Padding is dropped: rows of 6 bytes, 12 bytes in all, with no 99s.
    EXPECT_EQ(frame.image->stride, 6);
    EXPECT_EQ(frame.image->pixels,
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST(FrameSlotTest, AFrameOutlivesItsSlot) {
    std::shared_ptr<const Image> kept;
    {
        FrameSlot slot;
        const auto pixels = picture(2, 6, 9);
        slot.publish(pixels.data(), 2, 2, 6, 0);
        // The shared pointer keeps the image alive after the slot is destroyed.
        kept = slot.newest().image;
    }
    EXPECT_EQ(kept->pixels[0], 9);
}

TEST(FrameFeedTest, FollowsTheSlotOfTheCameraInUse) {
    FrameFeed feed;
    EXPECT_FALSE(feed.newest().image) << "no camera, no frame";
    auto first = std::make_shared<FrameSlot>();
    auto second = std::make_shared<FrameSlot>();
    const auto dark = picture(2, 6, 0);
    const auto light = picture(2, 6, 200);
    first->publish(dark.data(), 2, 2, 6, 1);
    second->publish(light.data(), 2, 2, 6, 2);
    // The feed reads whichever slot it follows now: dark first, then light.
    feed.follow(first);
    EXPECT_EQ(feed.newest().image->pixels[0], 0);
    feed.follow(second);
    EXPECT_EQ(feed.newest().image->pixels[0], 200);
    const CameraFrame held = feed.newest();
    // Following nothing gives no frame, yet the frame taken earlier stays readable after its slot
    // is released.
    feed.follow(nullptr);
    second.reset();
    EXPECT_FALSE(feed.newest().image);
    EXPECT_EQ(held.image->pixels[0], 200) << "a reader keeps its frame after the camera goes";
}

}  // namespace
}  // namespace trellan
