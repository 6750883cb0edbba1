#include "monitor/camera/camera_keeper.h"

#include <utility>

#include "monitor/monitor_status.h"
#include "monitor/monitor_timing.h"

namespace trellan {

// What a camera start produced, carried from the background back to the monitor's thread.
struct CameraKeeper::Open {
    std::unique_ptr<CameraSource> chosen;    // the settings' device, or the default
    std::unique_ptr<CameraSource> fallback;  // the default, after a chosen device failed
    std::unique_ptr<CameraSource> started;
    std::optional<Error> error;
};

CameraKeeper::CameraKeeper(Scheduler& scheduler, const Clock& clock, CameraFactory cameras,
                           BackgroundRunner background, LogSink log, Hooks hooks,
                           bool sessionActive)
    : m_scheduler(scheduler),
      m_clock(clock),
      m_cameras(std::move(cameras)),
      m_background(std::move(background)),
      m_startLog(std::move(log), "starting the camera"),
      m_hooks(std::move(hooks)),
      m_sessionActive(sessionActive),
      m_self(std::make_shared<CameraKeeper*>(this)) {}

CameraKeeper::~CameraKeeper() {
    m_self.reset();
    m_stopped = true;
    release();
}

bool CameraKeeper::cancelled(const CameraStart& options) const {
    return m_stopped || (options.isCancelled && options.isCancelled());
}

void CameraKeeper::tell(const MonitorEvent& event) {
    if (m_hooks.event) m_hooks.event(event);
}

void CameraKeeper::setTrouble(bool trouble, CameraProblem problem, std::string_view message) {
    m_trouble = trouble;
    // Told once when trouble begins and once when frames flow again, however many reconnect
    // attempts lie between.
    if (trouble && !m_troubleTold) {
        m_troubleTold = true;
        tell(CameraTroubleEvent{problem, std::string(message)});
    } else if (!trouble && m_troubleTold) {
        m_troubleTold = false;
        tell(CameraRecovered{});
    }
}

void CameraKeeper::release() {
    if (!m_camera) return;
    m_feed->follow(nullptr);
    m_camera->stop();
    m_camera.reset();
}

void CameraKeeper::stop() {
    m_stopped = true;
    m_waitingForSession.clear();
    release();
}

void CameraKeeper::start(CameraStart options, std::function<void(bool)> done) {
    if (m_stopped) {
        if (done) done(false);
        return;
    }
    if (!options.silent && m_hooks.requesting) m_hooks.requesting();
    ++m_startsInFlight;
    if (!m_sessionActive) {
        waitForSession(std::move(options), std::move(done));
        return;
    }
    request(std::move(options), std::move(done));
}

void CameraKeeper::waitForSession(CameraStart options, std::function<void(bool)> done) {
    m_waitingForSession.push_back([this, options = std::move(options), done = std::move(done)] {
        if (cancelled(options)) {
            --m_startsInFlight;
            if (done) done(false);
            return;
        }
        request(options, done);
    });
}

CameraEvents CameraKeeper::streamEvents(std::uint64_t generation) {
    // Signals come from capture threads; they are handled on the monitor's thread, and only
    // for the stream that is current then.
    auto onThread = [this, generation](void (CameraKeeper::*handler)()) {
        std::weak_ptr<CameraKeeper*> self = m_self;
        Scheduler* scheduler = &m_scheduler;
        return [self, scheduler, generation, handler] {
            if (self.expired()) return;
            scheduler->post([self, generation, handler] {
                auto alive = self.lock();
                if (!alive) return;
                CameraKeeper& k = **alive;
                if (k.m_stopped || generation != k.m_generation || !k.m_camera) return;
                (k.*handler)();
                if (k.m_hooks.changed) k.m_hooks.changed();
            });
        };
    };
    CameraEvents events;
    events.ended = onThread(&CameraKeeper::onEnded);
    events.muted = onThread(&CameraKeeper::onMuted);
    events.unmuted = onThread(&CameraKeeper::onUnmuted);
    return events;
}

void CameraKeeper::onEnded() {
    setTrouble(true, CameraProblem::Ended, "the camera went away");
    reconnect();
}

void CameraKeeper::onMuted() {
    setTrouble(true, CameraProblem::Stalled, "the camera stopped delivering frames");
}

void CameraKeeper::onUnmuted() {
    reconnect();
}

void CameraKeeper::request(CameraStart options, std::function<void(bool)> done) {
    // A webcam streams to one reader at a time: the old stream lets go of the device before
    // the new one asks for it.
    release();
    const std::uint64_t generation = ++m_generation;
    const std::optional<std::string> deviceId =
        m_hooks.deviceId ? m_hooks.deviceId() : std::nullopt;
    auto open = std::make_shared<Open>();
    open->chosen = m_cameras(deviceId);
    if (open->chosen) open->chosen->setEvents(streamEvents(generation));
    if (deviceId) {
        // A chosen camera that is missing or refuses gives way to the default, silently.
        open->fallback = m_cameras(std::nullopt);
        if (open->fallback) open->fallback->setEvents(streamEvents(generation));
    }
    auto work = [open, deviceId] {
        if (open->chosen) {
            auto started = open->chosen->start(deviceId);
            if (started) {
                open->started = std::move(open->chosen);
                return;
            }
            open->error = started.error();
        }
        if (open->fallback) {
            auto started = open->fallback->start(std::nullopt);
            if (started) {
                open->started = std::move(open->fallback);
                open->error.reset();
                return;
            }
            // The chosen camera's reason says more than the default's.
            if (!open->error) open->error = started.error();
        }
        if (!open->error)
            open->error = cameraError(CameraProblem::NotFound, "no camera source").error;
    };
    std::weak_ptr<CameraKeeper*> self = m_self;
    auto finished = [self, open, options = std::move(options), done = std::move(done)] {
        auto alive = self.lock();
        if (!alive) {
            if (open->started) open->started->stop();
            return;
        }
        CameraKeeper& k = **alive;
        --k.m_startsInFlight;
        k.finish(*open, options, done);
        if (k.m_hooks.changed) k.m_hooks.changed();
    };
    if (m_background) {
        m_background(std::move(work), std::move(finished));
    } else {
        work();
        finished();
    }
}

void CameraKeeper::finish(Open& open, const CameraStart& options,
                          const std::function<void(bool)>& done) {
    if (cancelled(options)) {
        if (open.started) open.started->stop();
        if (done) done(false);
        return;
    }
    if (!m_sessionActive) {
        // The session locked while the camera was opening: close it again and open it
        // anew on unlock.
        if (open.started) open.started->stop();
        ++m_startsInFlight;
        waitForSession(options, done);
        return;
    }
    if (!open.started) {
        const Error error = open.error.value_or(Error{"camera", "no camera source"});
        m_startLog.failed(error.message);
        if (!options.silent) {
            const CameraProblem problem = cameraProblemOf(error);
            m_problem = MonitorProblem{ProblemSource::Camera, problem, error.message};
            m_troubleTold = true;
            tell(CameraTroubleEvent{problem, error.message});
            if (m_hooks.denied) m_hooks.denied();
        }
        if (done) done(false);
        return;
    }
    m_startLog.succeeded();
    release();
    m_camera = std::move(open.started);
    m_feed->follow(m_camera->frameSlot());
    m_problem.reset();
    if (m_hooks.playing) m_hooks.playing();
    if (done) done(true);
}

void CameraKeeper::reconnect(std::function<void()> done) {
    const double now = m_clock.monotonicMs();
    // One camera start at a time: a start already under way brings a fresh stream anyway.
    const bool refused = m_stopped || m_reconnecting || m_startsInFlight > 0 ||
                         (m_hooks.holdsFrames && m_hooks.holdsFrames()) || !m_sessionActive ||
                         now - m_lastReconnectAt < MonitorTiming::reconnectMinGapMs;
    if (refused) {
        if (done) done();
        return;
    }
    m_lastReconnectAt = now;
    m_reconnecting = true;
    setTrouble(true, CameraProblem::Stalled, "the camera is being reconnected");
    start({{}, true}, [this, done = std::move(done)](bool) {
        m_reconnecting = false;
        // A stream that plays is judged by its frames from now on; one that did not start is
        // tried again by the tick.
        m_trouble = false;
        if (done) done();
    });
}

void CameraKeeper::setSessionActive(bool active) {
    const bool wasActive = m_sessionActive;
    m_sessionActive = active;
    if (m_stopped || active == wasActive) return;
    if (!active) {
        // Nobody is at a locked screen: the camera closes and its light goes off.
        release();
        m_stallCount = 0;
        return;
    }
    auto waiting = std::move(m_waitingForSession);
    m_waitingForSession.clear();
    for (auto& resume : waiting) resume();
    // Every return to an active session renews the camera, unless a start that waited for it
    // has just brought a fresh one.
    if (waiting.empty()) reconnect();
}

std::optional<CameraFrame> CameraKeeper::takeFreshFrame() {
    const bool live = isLive();
    CameraFrame frame = m_camera ? m_camera->newestFrame() : CameraFrame{};
    const std::int64_t position = m_camera ? static_cast<std::int64_t>(frame.number) : -1;
    const bool fresh = live && m_camera->isFrameReady() && position != m_lastPosition;
    m_lastPosition = position;
    if (m_startsInFlight > 0) return std::nullopt;  // the start under way brings the next stream
    if (!live) {
        m_stallCount = 0;
        reconnect();
        return std::nullopt;
    }
    if (!fresh) {
        if (++m_stallCount > MonitorTiming::stallTickLimit) {
            m_stallCount = 0;
            reconnect();
        }
        return std::nullopt;
    }
    m_stallCount = 0;
    setTrouble(false, CameraProblem::Stalled, {});
    return frame;
}

}  // namespace trellan
