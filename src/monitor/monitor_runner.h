#pragma once
// The monitor as the desktop program runs it: the controller on its own monitoring thread
// with the real clock, models loaded and cameras opened on worker threads. Other threads
// only send commands and read the latest snapshot and frame; the controller is never touched
// elsewhere.

#include <functional>
#include <memory>
#include <mutex>

#include "engine/posture_engine.h"
#include "monitor/background_workers.h"
#include "monitor/camera/camera_source.h"
#include "monitor/clock.h"
#include "monitor/coach_desktop.h"
#include "monitor/monitor_controller.h"
#include "monitor/monitor_thread.h"
#include "store/key_value_store.h"

namespace trellan {

class MonitorRunner {
public:
    struct Options {
        std::unique_ptr<KeyValueStore> store;  // used on the monitoring thread only
        CameraFactory cameras;
        PostureEngine::PoseLandmarkerFactory poseLandmarkers;
        PostureEngine::FaceLandmarkerFactory faceLandmarkers;
        CoachDesktop* desktop = nullptr;  // required; outlives the runner
        // Called on the monitoring thread after every change.
        SnapshotListener listener;
        // Called on the monitoring thread for every event, after the snapshot showing it.
        EventListener events;
        bool sessionActive = true;
        LogSink log;
        std::optional<std::string> cameraOverride;
    };

    // Starts the thread and monitoring on it.
    explicit MonitorRunner(Options options);
    // Tears down: monitoring stops, every worker and the thread end.
    ~MonitorRunner();
    MonitorRunner(const MonitorRunner&) = delete;
    MonitorRunner& operator=(const MonitorRunner&) = delete;

    // Queues `command` for the monitoring thread and returns at once, even while a frame is
    // being analysed. Any thread.
    void send(MonitorCommand command);
    // The latest snapshot. Any thread.
    std::shared_ptr<const MonitorSnapshot> snapshot() const;
    // The camera's newest frame; a reading names the frame it was made from. Any thread.
    CameraFrame newestFrame() const { return m_feed ? m_feed->newest() : CameraFrame{}; }

private:
    Options m_options;
    SystemClock m_clock;
    MonitorThread m_thread;
    BackgroundWorkers m_workers{m_thread};
    std::unique_ptr<PostureEngine> m_engine;
    std::unique_ptr<MonitorController> m_controller;
    mutable std::mutex m_snapshotMutex;
    std::shared_ptr<const MonitorSnapshot> m_snapshot;
    std::shared_ptr<const FrameFeed> m_feed;  // set before the constructor returns
};

}  // namespace trellan
