// The real-time runner on the demo camera: readings flow on the monitoring thread, intents
// reach the controller, and teardown ends every thread it started.

#include "monitor/monitor_runner.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include "monitor/camera/camera_device.h"
#include "monitor/camera/video_file_camera.h"
#include "monitor_fakes.h"
#include "store/baseline_record.h"
#include "store/onboarding.h"
#include "store/settings.h"

namespace trellan {
namespace {

namespace fs = std::filesystem;
using testing::RecordingDesktop;

const fs::path kDemoClip = fs::path(TRELLAN_SOURCE_DIR) / "assets/demo/demo.mp4";

template <class Condition>
bool eventually(Condition condition) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::size_t threadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// An upright sitter in every frame; it notes what the camera hands over.
struct SeenFrames {
    std::atomic<int> detections{0};
    std::atomic<int> width{0};
    std::atomic<int> height{0};
    std::atomic<int> creations{0};
};

class UprightLandmarker final : public PoseLandmarker {
public:
    explicit UprightLandmarker(SeenFrames& seen) : m_seen(seen) {}
    Result<std::optional<PoseFrame>> detect(const Image& image, double) override {
        m_seen.width = image.width;
        m_seen.height = image.height;
        ++m_seen.detections;
        return std::optional<PoseFrame>(testing::uprightPose());
    }

private:
    SeenFrames& m_seen;
};

// A desktop whose calls come from the monitoring thread.
class QuietDesktop final : public CoachDesktop {
public:
    void showNudge(std::string_view) override {}
    void hideNudge() override { ++hides; }
    void markNudgeFixed() override {}
    void notify(std::string_view, std::string_view) override {}
    void requestNotificationPermission(std::function<void(bool)> answer) override {
        // Answered later from another thread, as a desktop service would.
        std::thread([answer = std::move(answer)] { answer(true); }).join();
    }
    bool isMainWindowFocused() override { return false; }
    void openCameraPrivacySettings() override {}
    std::atomic<int> hides{0};
};

MonitorRunner::Options demoOptions(SeenFrames& seen, QuietDesktop& desktop) {
    auto store = std::make_unique<InMemoryStore>();
    (void)markOnboardingDone(*store);
    (void)saveBaseline(
        *store, replaceBaseline(testing::uprightPose(), std::nullopt, std::nullopt, nullptr));
    Settings settings = defaultSettings();
    settings.cameraDeviceId = "demo";
    (void)saveSettings(*store, settings);

    MonitorRunner::Options options;
    options.store = std::move(store);
    options.cameras = systemCameraFactory(kDemoClip);
    options.poseLandmarkers = [&seen]() -> Result<std::unique_ptr<PoseLandmarker>> {
        ++seen.creations;
        return std::unique_ptr<PoseLandmarker>(std::make_unique<UprightLandmarker>(seen));
    };
    options.faceLandmarkers = []() -> Result<std::unique_ptr<FaceLandmarker>> {
        return unexpected("model", "no face model in this test");
    };
    options.desktop = &desktop;
    return options;
}

TEST(MonitorRunnerTest, ReadingsFlowFromTheDemoCameraAndTeardownEndsEveryThread) {
    {
        // Libraries start their own pools on first use; let them exist before counting.
        VideoFileCamera warmUp(kDemoClip);
        ASSERT_TRUE(warmUp.start("demo"));
    }
    const std::size_t before = threadCount();
    SeenFrames seen;
    QuietDesktop desktop;
    std::atomic<int> listened{0};
    std::atomic<bool> onMonitorThread{true};
    const auto callerThread = std::this_thread::get_id();
    {
        MonitorRunner::Options options = demoOptions(seen, desktop);
        options.listener = [&](std::shared_ptr<const MonitorSnapshot>) {
            ++listened;
            if (std::this_thread::get_id() == callerThread) onMonitorThread = false;
        };
        MonitorRunner runner(std::move(options));

        ASSERT_TRUE(eventually([&] {
            const auto s = runner.snapshot();
            return s->status == MonitorStatus::Running && s->modelsReady;
        }));
        // Distinct readings from the frames of the demo clip (kept, so that no address is
        // reused for a later one).
        std::vector<std::shared_ptr<const LiveReading>> readings;
        ASSERT_TRUE(eventually([&] {
            auto r = runner.snapshot()->latestReading;
            if (r && (readings.empty() || readings.back() != r)) readings.push_back(std::move(r));
            return readings.size() >= 4;
        }));
        EXPECT_EQ(seen.width, 640);
        EXPECT_EQ(seen.height, 480);
        EXPECT_EQ(runner.snapshot()->latestReading->score, 100);
        // The views draw the newest frame; a reading names the frame it came from.
        const std::uint64_t readFrom = runner.snapshot()->latestReading->frameNumber;
        const CameraFrame frame = runner.newestFrame();
        ASSERT_TRUE(frame.image);
        EXPECT_GT(readFrom, 0u);
        EXPECT_GE(frame.number, readFrom);
        EXPECT_EQ(frame.image->width, 640);
        EXPECT_EQ(runner.snapshot()->cameraName, "Demo video");
        EXPECT_GT(threadCount(), before) << "monitoring, capture and worker threads";

        // A command reaches the controller on its thread.
        runner.send(command::TogglePause{});
        ASSERT_TRUE(eventually([&] { return !runner.snapshot()->active; }));
        runner.send(command::TogglePause{});
        ASSERT_TRUE(eventually([&] { return runner.snapshot()->active; }));
    }
    EXPECT_GT(listened.load(), 0);
    EXPECT_TRUE(onMonitorThread);
    EXPECT_EQ(desktop.hides, 1) << "teardown hides the nudge window";
    EXPECT_EQ(threadCount(), before);
}

// A landmarker that holds the monitoring thread inside an inference until it is let go.
class HeldLandmarker final : public PoseLandmarker {
public:
    explicit HeldLandmarker(std::shared_future<void> release, std::atomic<bool>& inside)
        : m_release(std::move(release)), m_inside(inside) {}
    Result<std::optional<PoseFrame>> detect(const Image&, double) override {
        m_inside = true;
        m_release.wait();
        return std::optional<PoseFrame>(testing::uprightPose());
    }

private:
    std::shared_future<void> m_release;
    std::atomic<bool>& m_inside;
};

TEST(MonitorRunnerTest, ACommandNeverWaitsForAnInferenceAndTheEventsFollowIt) {
    SeenFrames seen;
    QuietDesktop desktop;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inside{false};
    std::atomic<int> statusEvents{0};
    {
        MonitorRunner::Options options = demoOptions(seen, desktop);
        options.poseLandmarkers = [&]() -> Result<std::unique_ptr<PoseLandmarker>> {
            return std::unique_ptr<PoseLandmarker>(
                std::make_unique<HeldLandmarker>(released, inside));
        };
        options.events = [&](const MonitorEvent& e) {
            if (std::holds_alternative<StatusChanged>(e)) ++statusEvents;
        };
        MonitorRunner runner(std::move(options));
        ASSERT_TRUE(eventually([&] { return inside.load(); }));
        // The monitoring thread is inside detect(); sending must return at once. Were it to
        // wait, this would never return, so it runs where a watchdog can see it.
        auto sent = std::async(std::launch::async, [&] { runner.send(command::TogglePause{}); });
        EXPECT_EQ(sent.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        release.set_value();
        sent.wait();
        ASSERT_TRUE(eventually(
            [&] { return !runner.snapshot()->active || runner.snapshot()->settings.paused; }));
        EXPECT_TRUE(runner.snapshot()->settings.paused);
    }
    EXPECT_GE(statusEvents.load(), 1) << "the start's \"running\" reached the event listener";
}

TEST(MonitorRunnerTest, ATeardownRightAfterTheStartEndsCleanly) {
    const std::size_t before = threadCount();
    SeenFrames seen;
    QuietDesktop desktop;
    for (int i = 0; i < 3; ++i) {
        MonitorRunner runner(demoOptions(seen, desktop));
    }
    EXPECT_EQ(threadCount(), before);
}

}  // namespace
}  // namespace trellan
