#include "monitor/monitor_controller.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/calibration.h"
#include "engine/tuning.h"
#include "monitor/classification.h"
#include "monitor/monitor_timing.h"
#include "store/onboarding.h"

namespace trellan {

// Every entry point runs inside a batch; the snapshot is published once, when the outermost
// batch ends, however many parts changed.
class MonitorController::Batch {
public:
    explicit Batch(MonitorController& c) : m_c(c) { ++m_c.m_batchDepth; }
    ~Batch() {
        if (--m_c.m_batchDepth == 0) m_c.publish();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    MonitorController& m_c;
};

namespace {

constexpr double kTickMs = PostureTuning::detectionIntervalMs;
constexpr double kSecondMs = 1000;

// Settings written by another program reach the running one within this time.
constexpr double kSettingsWatchMs = 1000;

// The analysis sees exactly the frame the tick took, whatever the capture thread delivers
// meanwhile, so the reading can name its frame.
class PinnedFrame final : public FrameSource {
public:
    explicit PinnedFrame(std::shared_ptr<const Image> image) : m_image(std::move(image)) {}
    bool isFrameReady() const override { return m_image != nullptr; }
    std::shared_ptr<const Image> currentFrame() const override { return m_image; }

private:
    std::shared_ptr<const Image> m_image;
};

// Nothing is meant to throw across the landmarker interfaces, but a network that does must
// not end the monitoring thread: it is a failed detection like any other.
Result<AnalysisOutcome> analyzeGuarded(PostureEngine& engine, const FrameSource& frames,
                                       double nowMs) {
    try {
        return engine.analyzeFrame(frames, nowMs);
    } catch (const std::exception& e) {
        return unexpected("model", std::string("a landmarker threw: ") + e.what());
    } catch (...) {
        return unexpected("model", "a landmarker threw");
    }
}

}  // namespace

MonitorController::MonitorController(MonitorDeps deps)
    : m_scheduler(deps.scheduler),
      m_clock(deps.clock),
      m_engine(deps.engine),
      m_store(deps.store),
      m_desktop(deps.desktop),
      m_log(deps.log),
      m_historyLog(deps.log, "saving the activity history"),
      m_storeFileLog(deps.log, "opening the store again"),
      m_cameraOverride(deps.cameraOverride),
      m_recorder(deps.store, deps.clock),
      m_coach(
          deps.scheduler, deps.clock, deps.desktop, m_recorder, [this] { publish(); },
          [this](const MonitorEvent& event) { tell(event); }),
      m_capture(deps.scheduler, deps.clock, deps.engine,
                {[this]() -> const FrameSource* { return m_keeper.camera(); },
                 [this](const PoseFrame& frame) { adoptCalibration(frame); },
                 [this] {
                     // The tick stands still during a capture and resumes after it.
                     publish();
                 },
                 [this](CaptureMode mode, std::optional<CalibrationFailure> failure) {
                     tell(CalibrationFinished{mode, failure});
                 }}),
      m_keeper(deps.scheduler, deps.clock, std::move(deps.cameras), std::move(deps.background),
               deps.log,
               {[this] { return m_cameraOverride ? m_cameraOverride : m_settings.cameraDeviceId; },
                [this] {
                    Batch batch(*this);
                    setStatus(MonitorStatus::RequestingCamera);
                },
                [this] { onCameraPlaying(); },
                [this] {
                    Batch batch(*this);
                    // A file that is no video is not a camera the user may be denied.
                    const auto& problem = m_keeper.problem();
                    setStatus(problem && problem->camera == CameraProblem::NotAVideo
                                  ? MonitorStatus::NotAVideo
                                  : MonitorStatus::CameraDenied);
                },
                [this] { return m_capture.isActive(); },
                [this](const MonitorEvent& event) { tell(event); }, [this] { Batch batch(*this); }},
               deps.sessionActive),
      m_self(std::make_shared<MonitorController*>(this)) {
    m_snapshot = std::make_shared<const MonitorSnapshot>(buildSnapshot());
}

MonitorController::~MonitorController() {
    m_self.reset();
    if (!m_stopped) {
        m_listener = nullptr;
        stopMonitoring();
    }
}

PostureEngine::LoadDone MonitorController::guardedDone(std::function<void(Result<void>)> done) {
    // A load that ends after teardown changes nothing.
    return [self = std::weak_ptr<MonitorController*>(m_self),
            done = std::move(done)](Result<void> loaded) {
        if (auto alive = self.lock(); alive && !(*alive)->m_stopped) done(std::move(loaded));
    };
}

// ---- Lifecycle ----

void MonitorController::startMonitoring() {
    Batch batch(*this);
    m_storedSettingsText = m_store.get(kSettingsKey);
    m_settings = readStoredSettings(m_storedSettingsText);
    m_engine.setToleranceScale(strictnessMultiplier(m_settings.strictness));
    m_settingsWatch.startRepeating(m_scheduler, kSettingsWatchMs, [this] {
        Batch batch(*this);
        checkStoredSettings();
    });
    m_recorder.start();
    m_onboardingDone = isOnboardingDone(m_store);
    if (m_onboardingDone) {
        fullStart();
        m_coach.followFocus();
    } else {
        loadModelsOnly();
    }
}

void MonitorController::fullStart() {
    loadModels(ModelErrorDisplay::Status);
    startCamera({}, {});
}

void MonitorController::loadModelsOnly() {
    loadModels(ModelErrorDisplay::Deferred);
}

void MonitorController::loadModels(ModelErrorDisplay display) {
    setModelError(std::nullopt);
    setModelsReady(false);
    m_engine.loadModels(guardedDone([this, display](Result<void> loaded) {
        Batch batch(*this);
        if (loaded) {
            setModelsReady(true);
            return;
        }
        setModelError(loaded.error().message);
        // Before onboarding is done the status stays; the camera start of onboarding shows
        // "model-error" once the camera plays.
        if (display == ModelErrorDisplay::Status) setStatus(MonitorStatus::ModelError);
    }));
}

void MonitorController::stopMonitoring() {
    Batch batch(*this);
    m_stopped = true;
    m_tick.cancel();
    m_second.cancel();
    m_settingsWatch.cancel();
    m_autoCalibrate.cancel();
    m_capture.stop();
    m_coach.stop();
    m_keeper.stop();
    // The frames analysed since the last recorded second count too.
    followStoreFile();
    if (!m_recorder.save()) m_historyLog.failed("the store dropped the last write");
}

void MonitorController::handle(const MonitorCommand& command) {
    Batch batch(*this);
    if (m_stopped) return;
    std::visit(
        [this](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, command::TogglePause>) {
                togglePause();
            } else if constexpr (std::is_same_v<C, command::StartCalibration>) {
                startCalibration(c.mode);
            } else if constexpr (std::is_same_v<C, command::RetryModels>) {
                retryModels();
            } else if constexpr (std::is_same_v<C, command::StartCamera>) {
                startCamera();
            } else if constexpr (std::is_same_v<C, command::ChangeSettings>) {
                updateSettings(c.patch);
            } else if constexpr (std::is_same_v<C, command::WindowFocus>) {
                setMainWindowFocused(c.focused);
            } else if constexpr (std::is_same_v<C, command::SessionLocked>) {
                setSessionActive(false);
            } else if constexpr (std::is_same_v<C, command::SessionUnlocked>) {
                setSessionActive(true);
            } else if constexpr (std::is_same_v<C, command::Wake>) {
                systemWake();
            } else if constexpr (std::is_same_v<C, command::OpenCameraPrivacySettings>) {
                openCameraPrivacySettings();
            } else if constexpr (std::is_same_v<C, command::StartOnboardingCamera>) {
                startCameraForOnboarding();
            } else if constexpr (std::is_same_v<C, command::CalibrateForOnboarding>) {
                calibrateForOnboarding(c.done);
            } else if constexpr (std::is_same_v<C, command::UseCameraForRun>) {
                useCameraForRun(c.spec);
            } else {
                static_assert(std::is_same_v<C, command::CompleteOnboarding>);
                completeOnboarding();
            }
        },
        command);
}

// ---- Camera ----

void MonitorController::startCamera(CameraStart options, std::function<void(bool)> done) {
    Batch batch(*this);
    m_keeper.start(std::move(options), std::move(done));
}

void MonitorController::useCameraForRun(const std::string& spec) {
    Batch batch(*this);
    m_cameraOverride = spec;
    // A running camera switches quietly, as on a pick; one that failed starts again and
    // shows how this one fares.
    if (m_keeper.isLive()) {
        m_keeper.start({{}, true}, {});
    } else {
        startCamera({}, {});
    }
}

void MonitorController::reconnectCamera(std::function<void()> done) {
    Batch batch(*this);
    m_keeper.reconnect(std::move(done));
}

void MonitorController::onCameraPlaying() {
    Batch batch(*this);
    // Exactly one tick loop and one once-a-second timer: the new ones replace the old.
    m_tick.cancel();
    m_second.cancel();
    startTickLoop();
    m_second.startRepeating(m_scheduler, kSecondMs, [this] {
        Batch batch(*this);
        recordSecond();
    });
    setStatus(m_modelError ? MonitorStatus::ModelError : MonitorStatus::Running);
}

// ---- The tick ----

void MonitorController::startTickLoop() {
    m_tick.start(m_scheduler, kTickMs, [this] { runTick(); });
}

void MonitorController::runTick() {
    Batch batch(*this);
    const double started = m_clock.monotonicMs();
    detectionTick();
    // A run that started the camera anew also started a new loop.
    if (m_stopped || m_tick.isActive()) return;
    const double d = m_clock.monotonicMs() - started;
    // Aim at one run per 150 ms; under load keep at least a third of the thread free.
    m_tick.start(m_scheduler, std::max(kTickMs - d, 0.5 * d), [this] { runTick(); });
}

void MonitorController::detectionTick() {
    Batch batch(*this);
    if (m_capture.isActive()) return;

    const std::optional<CameraFrame> frame = m_keeper.takeFreshFrame();
    if (!frame) return;

    if (!m_engine.isPoseModelReady()) return;

    const bool active = isMonitoringActive(m_settings);
    m_active = active;
    if (!active) {
        m_coach.clearPoorTimers();
        return;
    }

    auto outcome = analyzeGuarded(m_engine, PinnedFrame(frame->image), m_clock.monotonicMs());
    if (!outcome) {
        // A landmarker failed: fresh models and a fresh camera; the tick itself goes on.
        if (m_log) m_log(LogLevel::Warning, "detection failed: " + outcome.error().message);
        m_engine.reloadModels({});
        m_keeper.reconnect();
        return;
    }
    const double now = m_clock.monotonicMs();
    // Without a baseline every outcome is "no-pose" and presence is not judged.
    if (!m_engine.hasBaseline()) return;

    const PresenceStep presence = judgePresence(m_presence, outcome->status, now);
    const PresenceState before = m_presence;
    m_presence = presence.state;
    switch (presence.change) {
        case PresenceChange::SteppedAway:
        case PresenceChange::TooFar:
            m_coach.clearPoorTimers();
            break;
        case PresenceChange::CameBack:
        case PresenceChange::Near:
            m_engine.resetFilters();
            ++m_previewResets;
            break;
        case PresenceChange::NearAtOnce:
        case PresenceChange::None:
            break;
    }
    // One step can end too far and begin stepped away: each flag tells its own change.
    if (before.steppedAway != m_presence.steppedAway) {
        tell(PresenceChanged{m_presence.steppedAway ? PresenceEvent::SteppedAway
                                                    : PresenceEvent::CameBack});
    }
    if (before.tooFarActive != m_presence.tooFarActive) {
        tell(
            PresenceChanged{m_presence.tooFarActive ? PresenceEvent::TooFar : PresenceEvent::Near});
    }
    syncAutoCalibration();
    if (!presence.analyse || !outcome->result) return;
    analyseReading(std::move(*outcome->result), frame->number, now);
}

void MonitorController::analyseReading(PostureReading&& r, std::uint64_t frameNumber, double now) {
    if (m_collectingSpread) {
        m_spreadSamples.push_back(r.deviations);
        if (static_cast<int>(m_spreadSamples.size()) >= MonitorTiming::spreadSampleCount) {
            m_collectingSpread = false;
            const MetricMap sigma = estimateSpread(m_spreadSamples);
            m_spreadSamples.clear();
            m_engine.setSigma(sigma);
        }
    }
    m_recorder.addScoreSample(r.score);
    m_coach.blinkStep(r.ear, m_engine.baseEyeOpenness(), now, m_settings);

    const ComponentScores rows = componentScores(r.components);
    m_rowsOk = updateRowState(m_rowsOk, rows);
    const PostureClass cls = m_latestReading
                                 ? classifyWithHysteresis(m_latestReading->classification, r.score)
                                 : classifyScore(r.score);

    m_coach.nudgeStep(r.score, rows, r.components, now, m_settings);

    auto reading = std::make_shared<LiveReading>();
    reading->frameNumber = frameNumber;
    reading->score = r.score;
    reading->classification = cls;
    reading->landmarks = std::move(r.landmarks);
    reading->components = r.components;
    reading->deviations = r.deviations;
    reading->rowsOk = m_rowsOk;
    reading->headPose = r.headPose;
    reading->ear = r.ear;
    const bool refresh = !m_shownReading || m_shownReading->score != reading->score ||
                         m_shownReading->classification != reading->classification ||
                         !(m_shownReading->rowsOk == reading->rowsOk);
    m_latestReading = std::move(reading);
    if (refresh) m_shownReading = m_latestReading;
}

// ---- Once a second ----

void MonitorController::recordSecond() {
    Batch batch(*this);
    // A locked session has nobody at the screen and no camera: nothing is recorded.
    if (!isMonitoringActive(m_settings) || !m_keeper.sessionActive()) return;
    m_coach.reminderStep(m_presence.steppedAway, m_settings);
    if (m_presence.steppedAway || m_presence.tooFarActive) return;
    if (!m_latestReading) return;
    // A second written into a deleted file would be lost.
    followStoreFile();
    // The latest reading counts however old it is: during a capture or a frozen camera the
    // last one goes on being recorded.
    const bool saved = m_recorder.recordSecond(m_latestReading->score, m_latestReading->components,
                                               componentScores(m_latestReading->components));
    if (saved) {
        m_historyLog.succeeded();
    } else {
        m_historyLog.failed("the store dropped the write; the totals are kept in memory");
    }
}

// ---- Models, pause, settings ----

void MonitorController::retryModels() {
    Batch batch(*this);
    if (m_stopped) return;
    if (!m_keeper.isLive()) {
        fullStart();
        return;
    }
    setModelError(std::nullopt);
    setModelsReady(false);
    setStatus(MonitorStatus::Running);
    m_engine.loadModels(guardedDone([this](Result<void> loaded) {
        Batch batch(*this);
        if (loaded) {
            setModelsReady(true);
        } else {
            setModelError(loaded.error().message);
            setStatus(MonitorStatus::ModelError);
        }
    }));
}

void MonitorController::togglePause() {
    SettingsPatch patch;
    patch.paused = !m_settings.paused;
    updateSettings(patch);
}

void MonitorController::updateSettings(const SettingsPatch& patch) {
    Batch batch(*this);
    Settings next = trellan::updateSettings(m_store, m_settings, patch);
    // Our own write is not a change from elsewhere. A dropped write leaves the old text, and
    // an unreadable store tells nothing.
    if (auto text = m_store.get(kSettingsKey)) m_storedSettingsText = std::move(text);
    // A camera picked by the user ends --camera even when it is the one stored already.
    if (patch.cameraDeviceId && m_cameraOverride &&
        next.cameraDeviceId == m_settings.cameraDeviceId) {
        m_cameraOverride.reset();
        if (m_keeper.isLive()) m_keeper.start({{}, true}, {});
    }
    applySettings(std::move(next));
}

void MonitorController::followStoreFile() {
    const FollowedFile followed = m_store.followFile(joinCarriedRecord);
    switch (followed.change) {
        case FileChange::None:
            return;
        case FileChange::Followed:
            if (m_log) m_log(LogLevel::Warning, followed.message);
            m_storeFileLog.succeeded();
            return;
        case FileChange::Failed:
            m_storeFileLog.failed(followed.message);
            return;
    }
}

void MonitorController::checkStoredSettings() {
    Batch batch(*this);
    if (m_stopped) return;
    // Runs every second whatever the monitor does, paused or not.
    followStoreFile();
    std::optional<std::string> text = m_store.get(kSettingsKey);
    // An unreadable store gives nothing; that is not a change to the record.
    if (!text || text == m_storedSettingsText) return;
    m_storedSettingsText = std::move(text);
    applySettings(readStoredSettings(m_storedSettingsText));
}

void MonitorController::applySettings(Settings next) {
    if (next.strictness != m_settings.strictness) {
        m_engine.setToleranceScale(strictnessMultiplier(next.strictness));
    }
    const bool cameraChanged = next.cameraDeviceId != m_settings.cameraDeviceId;
    m_settings = std::move(next);
    if (cameraChanged) m_cameraOverride.reset();
    // Another camera is chosen: it takes over at once (the keeper's own rules decide when).
    if (cameraChanged && m_keeper.isLive()) m_keeper.start({{}, true}, {});
    syncAutoCalibration();
}

void MonitorController::openCameraPrivacySettings() {
    m_desktop.openCameraPrivacySettings();
}

// ---- Inputs ----

void MonitorController::setSessionActive(bool active) {
    Batch batch(*this);
    m_keeper.setSessionActive(active);
    syncAutoCalibration();
}

void MonitorController::systemWake() {
    Batch batch(*this);
    m_keeper.reconnect();
}

void MonitorController::setMainWindowFocused(bool focused) {
    Batch batch(*this);
    m_coach.setMainWindowFocused(focused, m_settings);
}

// ---- Calibration ----

void MonitorController::startCalibration(CaptureMode mode) {
    Batch batch(*this);
    if (m_stopped) return;
    m_capture.start(mode);
}

void MonitorController::adoptCalibration(const PoseFrame& frame) {
    Batch batch(*this);
    auto perfect = std::make_shared<LiveReading>();
    perfect->score = 100;
    perfect->classification = PostureClass::Good;
    perfect->landmarks = frame;
    for (Metric m : kMetrics) {
        perfect->components[m] = 100;
        perfect->deviations[m] =
            m == Metric::HeadPitch ? std::numeric_limits<double>::quiet_NaN() : 0;
    }
    m_rowsOk = RowsOk{};
    perfect->rowsOk = m_rowsOk;
    m_latestReading = perfect;
    m_shownReading = std::move(perfect);
    // The nudge window keeps what it shows, and a pending nudge stays pending.
    m_coach.clearPoorTimers();
    m_coach.clearWarning();
    m_collectingSpread = true;
    m_spreadSamples.clear();
}

void MonitorController::syncAutoCalibration() {
    // Nobody sits at a locked screen, and a paused or absent user may be in any posture: the
    // calibration waits until monitoring runs with the user in front of it, and its delay
    // starts again from there.
    const bool due = !m_stopped && m_status == MonitorStatus::Running && m_modelsReady &&
                     !m_autoCalibrated && m_keeper.sessionActive() &&
                     isMonitoringActive(m_settings) && !m_presence.steppedAway;
    if (!due) {
        m_autoCalibrate.cancel();
        return;
    }
    if (m_autoCalibrate.isActive()) return;
    m_autoCalibrate.start(m_scheduler, MonitorTiming::autoCalibrateDelayMs, [this] {
        Batch batch(*this);
        m_autoCalibrated = true;
        m_capture.start(CaptureMode::Good);
    });
}

void MonitorController::setStatus(MonitorStatus status) {
    if (status != m_status) tell(StatusChanged{status});
    m_status = status;
    syncAutoCalibration();
}

void MonitorController::setModelError(std::optional<std::string> message) {
    if (message && m_log && message != m_modelError) {
        m_log(LogLevel::Error, "loading the landmark models failed: " + *message);
    }
    m_modelError = std::move(message);
}

void MonitorController::setModelsReady(bool ready) {
    m_modelsReady = ready;
    syncAutoCalibration();
}

// ---- Onboarding ----

void MonitorController::startCameraForOnboarding() {
    Batch batch(*this);
    m_autoCalibrated = true;
    syncAutoCalibration();
    if (!m_keeper.isLive()) startCamera({}, {});
}

void MonitorController::calibrateForOnboarding(std::function<void()> done) {
    Batch batch(*this);
    if (m_stopped) return;
    m_capture.startAndNotify(std::move(done));
}

void MonitorController::completeOnboarding() {
    Batch batch(*this);
    // A dropped write only means the flow shows again at the next start.
    if (!markOnboardingDone(m_store) && m_log) {
        m_log(LogLevel::Warning, "saving the end of onboarding failed; it shows again next time");
    }
    m_onboardingDone = true;
    m_coach.followFocus();
}

// ---- Snapshots ----

void MonitorController::setSnapshotListener(SnapshotListener listener) {
    m_listener = std::move(listener);
}

void MonitorController::setEventListener(EventListener listener) {
    m_eventListener = std::move(listener);
}

void MonitorController::tell(const MonitorEvent& event) {
    m_pendingEvents.push_back(event);
    publish();
}

MonitorSnapshot MonitorController::buildSnapshot() const {
    MonitorSnapshot s;
    s.status = m_status;
    s.modelsReady = m_modelsReady;
    s.active = m_active;
    s.steppedAway = m_presence.steppedAway;
    s.tooFarActive = m_presence.tooFarActive;
    s.cameraTrouble = m_keeper.trouble();
    s.onboardingDone = m_onboardingDone;
    s.cameraName = m_keeper.cameraName();
    if (m_status == MonitorStatus::CameraDenied || m_status == MonitorStatus::NotAVideo) {
        s.problem = m_keeper.problem();
    } else if (m_status == MonitorStatus::ModelError && m_modelError) {
        s.problem = MonitorProblem{ProblemSource::Models, CameraProblem::Failed, *m_modelError};
    }
    s.reading = m_shownReading;
    s.latestReading = m_latestReading;
    s.previewResets = m_previewResets;
    s.coach = m_coach.view();
    s.calibration = m_capture.view();
    s.today = m_recorder.totals();
    s.history = m_recorder.history();
    s.settings = m_settings;
    return s;
}

void MonitorController::publish() {
    if (m_batchDepth > 0) return;  // the outermost batch publishes
    MonitorSnapshot next = buildSnapshot();
    if (!m_snapshot || !(*m_snapshot == next)) {
        m_snapshot = std::make_shared<const MonitorSnapshot>(std::move(next));
        if (m_listener) m_listener(m_snapshot);
    }
    // A listener may cause new events; they wait for the next round.
    auto events = std::move(m_pendingEvents);
    m_pendingEvents.clear();
    if (m_eventListener) {
        for (const MonitorEvent& event : events) m_eventListener(event);
    }
}

}  // namespace trellan
