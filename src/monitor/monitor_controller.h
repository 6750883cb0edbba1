#pragma once
// The monitor controller: the engine room of the main window. It runs the detection tick
// (about every 150 ms, adaptive) on the frames its camera keeper delivers, judges presence,
// classifies and coaches each analysed frame, records a second of activity once a second,
// runs the calibration capture and follows settings changed by other programs. It is only
// ever touched on its scheduler's thread; after every change it publishes one immutable
// snapshot and the events that led to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/posture_engine.h"
#include "monitor/activity_recorder.h"
#include "monitor/calibration_capture.h"
#include "monitor/camera/camera_keeper.h"
#include "monitor/camera/camera_source.h"
#include "monitor/clock.h"
#include "monitor/coach.h"
#include "monitor/coach_desktop.h"
#include "monitor/log.h"
#include "monitor/monitor_command.h"
#include "monitor/monitor_event.h"
#include "monitor/monitor_snapshot.h"
#include "monitor/presence.h"
#include "monitor/scheduler.h"
#include "store/key_value_store.h"
#include "store/settings.h"

namespace trellan {

struct MonitorDeps {
    Scheduler& scheduler;
    const Clock& clock;
    PostureEngine& engine;  // its baseline is loaded and saved by its owner
    KeyValueStore& store;
    CameraFactory cameras;
    CoachDesktop& desktop;
    BackgroundRunner background;  // opens cameras; empty: inline
    // Whether the user's session starts active (not locked). While it is locked the camera
    // is not opened or renewed; a hidden main window has no say in it.
    bool sessionActive = true;
    LogSink log;  // failures the monitor recovers from; empty: not logged
    // A camera for this run only, in place of the settings' choice (the program's --camera).
    // It lasts until the settings' camera changes: a camera chosen later wins.
    std::optional<std::string> cameraOverride;
};

class MonitorController {
public:
    explicit MonitorController(MonitorDeps deps);
    ~MonitorController();
    MonitorController(const MonitorController&) = delete;
    MonitorController& operator=(const MonitorController&) = delete;

    // Loads settings and today's totals, then a full start (onboarding done) or only the
    // models (onboarding to come).
    void startMonitoring();
    // Stops every timer and the camera and hides the nudge window. Nothing runs afterwards.
    void stopMonitoring();

    // Applies a command from the screens or the desktop.
    void handle(const MonitorCommand& command);

    // Opens the camera (the settings' device, else the default) and, once it plays, restarts
    // the tick and the once-a-second step. `done` says whether it started.
    void startCamera(CameraStart options = {}, std::function<void(bool started)> done = {});
    // A guarded silent restart of the camera; `done` runs when the attempt is over or at once
    // when it is refused.
    void reconnectCamera(std::function<void()> done = {});
    // "Try again" of the model error screen.
    void retryModels();
    void togglePause();
    void updateSettings(const SettingsPatch& patch);
    void openCameraPrivacySettings();

    // Inputs from the desktop.
    void setSessionActive(bool active);
    void systemWake();
    void setMainWindowFocused(bool focused);

    // Calibration.
    void startCalibration(CaptureMode mode);
    // A successful good capture: the perfect reading on the captured frame, the poor timers
    // and the warning cleared, and a new spread collection.
    void adoptCalibration(const PoseFrame& frame);

    // Onboarding.
    void startCameraForOnboarding();
    void useCameraForRun(const std::string& spec);
    void calibrateForOnboarding(std::function<void()> done);
    // Marks onboarding done and starts following the focus and asking for notifications.
    void completeOnboarding();

    // Observing. The listeners run on the monitor's thread after every change: first the
    // snapshot, then the events that led to it, in order.
    void setSnapshotListener(SnapshotListener listener);
    void setEventListener(EventListener listener);
    const std::shared_ptr<const MonitorSnapshot>& snapshot() const { return m_snapshot; }

    // One run of the detection tick, of the once-a-second step and of the settings watch, as
    // their timers call them.
    void detectionTick();
    void recordSecond();
    // Also notices a store file that was deleted or replaced and goes on with the file now at
    // its path, so that nothing recorded afterwards is lost and settings written there reach
    // the program.
    void checkStoredSettings();

    // Inner state, for tests and measurements.
    const Settings& settings() const { return m_settings; }
    const Coach& coach() const { return m_coach; }
    const CalibrationCapture& capture() const { return m_capture; }
    const CameraKeeper& cameraKeeper() const { return m_keeper; }
    const CameraSource* camera() const { return m_keeper.camera(); }
    bool autoCalibrated() const { return m_autoCalibrated; }
    bool isCollectingSpread() const { return m_collectingSpread; }
    std::size_t spreadSampleCount() const { return m_spreadSamples.size(); }
    const std::shared_ptr<const LiveReading>& latestReading() const { return m_latestReading; }

private:
    class Batch;

    void fullStart();
    void loadModelsOnly();
    // Whether a failed load shows the model-error status at once or waits for the camera.
    enum class ModelErrorDisplay { Status, Deferred };
    void loadModels(ModelErrorDisplay display);
    void onCameraPlaying();
    void startTickLoop();
    void runTick();
    void analyseReading(PostureReading&& reading, std::uint64_t frameNumber, double nowMs);
    void applySettings(Settings next);
    void followStoreFile();
    void setStatus(MonitorStatus status);
    void setModelsReady(bool ready);
    void setModelError(std::optional<std::string> message);
    void syncAutoCalibration();
    PostureEngine::LoadDone guardedDone(std::function<void(Result<void>)> done);
    void tell(const MonitorEvent& event);
    void publish();
    MonitorSnapshot buildSnapshot() const;

    Scheduler& m_scheduler;
    const Clock& m_clock;
    PostureEngine& m_engine;
    KeyValueStore& m_store;
    CoachDesktop& m_desktop;
    LogSink m_log;
    FailureLog m_historyLog;
    FailureLog m_storeFileLog;

    Settings m_settings;
    std::optional<std::string> m_cameraOverride;
    // The settings text last seen in the store: a different one was written by another
    // program.
    std::optional<std::string> m_storedSettingsText;
    MonitorStatus m_status = MonitorStatus::RequestingCamera;
    bool m_modelsReady = false;
    std::optional<std::string> m_modelError;  // why the models failed to load
    bool m_active = true;
    bool m_onboardingDone = false;
    bool m_stopped = false;

    PresenceState m_presence;
    RowsOk m_rowsOk;
    std::shared_ptr<const LiveReading> m_latestReading;
    std::shared_ptr<const LiveReading> m_shownReading;
    std::uint64_t m_previewResets = 0;
    bool m_autoCalibrated = false;
    bool m_collectingSpread = false;
    std::vector<PostureMetrics> m_spreadSamples;

    ActivityRecorder m_recorder;
    Coach m_coach;
    CalibrationCapture m_capture;
    CameraKeeper m_keeper;

    Timer m_tick;
    Timer m_second;
    Timer m_settingsWatch;
    Timer m_autoCalibrate;

    int m_batchDepth = 0;
    SnapshotListener m_listener;
    EventListener m_eventListener;
    std::vector<MonitorEvent> m_pendingEvents;
    std::shared_ptr<const MonitorSnapshot> m_snapshot;
    // Work that comes back later (model loads) only lands while the controller lives.
    std::shared_ptr<MonitorController*> m_self;
};

}  // namespace trellan
