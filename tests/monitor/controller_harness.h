#pragma once
// A monitor controller on made-up time: manual clock and scheduler, an in-memory store, a
// real posture engine over scripted landmarkers, fake cameras and a recording desktop.

#include <memory>
#include <vector>

#include "engine/posture_engine.h"
#include "monitor/manual_scheduler.h"
#include "monitor/monitor_controller.h"
#include "monitor_fakes.h"
#include "store/baseline_record.h"
#include "store/key_value_store.h"
#include "store/onboarding.h"

namespace trellan::testing {

struct ControllerHarness {
    // Monotonic time starts well past zero, as a machine's does.
    static constexpr double kStartMs = 100'000;
    // 2026-03-14 09:00:00 UTC at start(); the harness's local time is UTC.
    static constexpr std::int64_t kNineAmMs = 1773478800000;

    ManualClock clock;
    ManualScheduler scheduler{clock};
    InMemoryStore store;
    // The store the controller uses, when not `store` (a SQLite file); set before start().
    KeyValueStore* storeInUse = nullptr;
    LandmarkerScript script;
    FakeCameras cameras{clock};
    RecordingDesktop desktop;
    std::unique_ptr<PostureEngine> engine;
    std::unique_ptr<MonitorController> controller;
    std::vector<std::shared_ptr<const MonitorSnapshot>> snapshots;
    bool keepSnapshots = true;
    // Every event and log line since start(), in order.
    std::vector<MonitorEvent> events;
    std::vector<std::string> logs;
    // How long opening a camera takes; 0 opens it at once, inline.
    double cameraOpenMs = 0;
    // The program's --camera.
    std::optional<std::string> cameraOverride;

    explicit ControllerHarness(std::int64_t wallAtStartMs = kNineAmMs)
        : clock(wallAtStartMs - static_cast<std::int64_t>(kStartMs)) {
        clock.setMonotonicMs(kStartMs);
        script.clock = &clock;
    }

    void onboarded() { (void)markOnboardingDone(store); }
    void withBaseline() {
        (void)saveBaseline(store,
                           replaceBaseline(uprightPose(), std::nullopt, std::nullopt, nullptr));
    }

    // Makes the engine (with the stored baseline) and the controller, and starts monitoring.
    void start(bool sessionActive = true) {
        KeyValueStore& used = storeInUse ? *storeInUse : store;
        engine = std::make_unique<PostureEngine>(
            loadBaseline(used), [&used](const Baseline& b) { (void)saveBaseline(used, b); });
        engine->setLandmarkerFactories(scriptedPoseFactory(script), scriptedFaceFactory(script));
        BackgroundRunner background;
        if (cameraOpenMs > 0) {
            background = [this](std::function<void()> work, std::function<void()> finish) {
                work();
                scheduler.schedule(cameraOpenMs, std::move(finish));
            };
        }
        controller = std::make_unique<MonitorController>(MonitorDeps{
            scheduler, clock, *engine, used, cameras.factory(), desktop, std::move(background),
            sessionActive,
            [this](LogLevel level, std::string_view message) {
                logs.push_back(std::string(logLevelName(level)) + ": " + std::string(message));
            },
            cameraOverride});
        controller->setSnapshotListener([this](std::shared_ptr<const MonitorSnapshot> s) {
            if (keepSnapshots) snapshots.push_back(std::move(s));
        });
        controller->setEventListener([this](const MonitorEvent& e) { events.push_back(e); });
        controller->startMonitoring();
        scheduler.runDue();
    }

    double now() const { return clock.monotonicMs(); }
    // Milliseconds since start().
    double elapsed() const { return clock.monotonicMs() - kStartMs; }
    void advance(double ms) { scheduler.advanceBy(ms); }
    void advanceTo(double elapsedMs) { scheduler.advanceTo(kStartMs + elapsedMs); }
    const MonitorSnapshot& snap() const { return *controller->snapshot(); }

    // The automatic calibration of a start with onboarding done: countdown from 1000 ms,
    // result at 4000 ms, monitoring again from 5800 ms.
    void runStartupCalibration() { advanceTo(5800); }

    // An onboarded user with a stored baseline, monitoring again after the start-up calibration.
    void startCalibrated() {
        onboarded();
        withBaseline();
        start();
        runStartupCalibration();
    }

    // Everything in `script` from now on.
    void sitting(std::function<std::optional<PoseFrame>(double)> pose) {
        script.pose = std::move(pose);
    }
    void sit(PoseFrame frame) {
        script.pose = [frame](double) { return std::optional<PoseFrame>(frame); };
    }
    void leave() {
        script.pose = [](double) { return std::optional<PoseFrame>(); };
    }
};

}  // namespace trellan::testing
