#pragma once
// The camera keeper: opens the camera the settings choose (falling back to the default),
// watches the stream (ended, muted, frozen) and renews it, one start at a time and no more
// often than reconnectMinGapMs. Starts wait while the user's session is locked. It runs on
// the monitor's thread; camera starts run on a worker through the background runner.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/camera/camera_source.h"
#include "monitor/clock.h"
#include "monitor/log.h"
#include "monitor/monitor_event.h"
#include "monitor/monitor_status.h"
#include "monitor/scheduler.h"

namespace trellan {

// Runs `work` away from the monitor's thread and then `finish` on it; empty: both at once,
// inline.
using BackgroundRunner =
    std::function<void(std::function<void()> work, std::function<void()> finish)>;

struct CameraStart {
    // True once the caller no longer wants the result; empty: never.
    std::function<bool()> isCancelled;
    // A silent start keeps the status and never ends in "camera-denied".
    bool silent = false;
};

class CameraKeeper {
public:
    struct Hooks {
        // The device the settings choose; none: the default camera.
        std::function<std::optional<std::string>()> deviceId;
        // A start that is not silent begins.
        std::function<void()> requesting;
        // A new stream plays; the owner restarts what runs on frames.
        std::function<void()> playing;
        // A start that is not silent ended without a camera.
        std::function<void()> denied;
        // True while someone else has the frames to itself (a calibration capture): the
        // stream is not renewed then.
        std::function<bool()> holdsFrames;
        // Trouble with the stream and its recovery, as they happen.
        std::function<void(const MonitorEvent&)> event;
        // Something the owner's snapshot shows changed outside the owner's own calls.
        std::function<void()> changed;
    };

    CameraKeeper(Scheduler& scheduler, const Clock& clock, CameraFactory cameras,
                 BackgroundRunner background, LogSink log, Hooks hooks, bool sessionActive);
    ~CameraKeeper();
    CameraKeeper(const CameraKeeper&) = delete;
    CameraKeeper& operator=(const CameraKeeper&) = delete;

    // Opens the camera and, once it plays, calls `playing`. `done` says whether it started.
    void start(CameraStart options = {}, std::function<void(bool started)> done = {});
    // A guarded silent restart; `done` runs when the attempt is over or at once when it is
    // refused.
    void reconnect(std::function<void()> done = {});
    // Releases the camera; nothing starts afterwards.
    void stop();

    // The session gate: locking closes the camera; while locked, starts wait and nothing is
    // renewed; unlocking runs the waiting starts or renews the stream.
    void setSessionActive(bool active);
    bool sessionActive() const { return m_sessionActive; }

    // The tick's look at the stream: the frame when a new one came since the last look.
    // Otherwise none, and a stream that has ended or stands still too long is renewed.
    std::optional<CameraFrame> takeFreshFrame();

    const CameraSource* camera() const { return m_camera.get(); }
    // The newest frame of the camera in use, for other threads.
    const std::shared_ptr<FrameFeed>& feed() const { return m_feed; }
    bool isLive() const { return m_camera && m_camera->isLive(); }
    // "Reconnecting camera…": the stream is being renewed or stopped delivering.
    bool trouble() const { return m_trouble; }
    bool isReconnecting() const { return m_reconnecting; }
    bool startInFlight() const { return m_startsInFlight > 0; }
    int stallCount() const { return m_stallCount; }
    // The name of the camera in use; empty without one.
    std::string cameraName() const { return m_camera ? m_camera->name() : std::string(); }
    // Why the last start that was not silent failed; none once a camera plays.
    const std::optional<MonitorProblem>& problem() const { return m_problem; }

private:
    struct Open;

    void request(CameraStart options, std::function<void(bool)> done);
    void waitForSession(CameraStart options, std::function<void(bool)> done);
    void finish(Open& open, const CameraStart& options, const std::function<void(bool)>& done);
    CameraEvents streamEvents(std::uint64_t generation);
    void onEnded();
    void onMuted();
    void onUnmuted();
    void release();
    bool cancelled(const CameraStart& options) const;
    void setTrouble(bool trouble, CameraProblem problem, std::string_view message);
    void tell(const MonitorEvent& event);

    Scheduler& m_scheduler;
    const Clock& m_clock;
    CameraFactory m_cameras;
    BackgroundRunner m_background;
    FailureLog m_startLog;
    Hooks m_hooks;

    bool m_sessionActive = true;
    bool m_stopped = false;
    bool m_trouble = false;
    bool m_troubleTold = false;  // a trouble event went out and no recovery yet
    bool m_reconnecting = false;
    int m_startsInFlight = 0;
    std::vector<std::function<void()>> m_waitingForSession;
    std::unique_ptr<CameraSource> m_camera;
    std::shared_ptr<FrameFeed> m_feed = std::make_shared<FrameFeed>();
    std::uint64_t m_generation = 0;  // of the current stream's start
    std::int64_t m_lastPosition = -1;
    int m_stallCount = 0;
    double m_lastReconnectAt = 0;
    std::optional<MonitorProblem> m_problem;
    // Work that comes back later (camera starts, stream signals) only lands while the keeper
    // lives.
    std::shared_ptr<CameraKeeper*> m_self;
};

}  // namespace trellan
