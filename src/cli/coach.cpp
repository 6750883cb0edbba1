// trellan-cli coach: the whole coach, headless, on a video or a recorded landmark stream,
// with the recording's own time as the clock. Every tick sees the frame shown at that moment,
// so a run gives the same result on any machine, however fast.

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "assets/packaged_assets.h"
#include "base/json_text.h"
#include "cli/coach_recording.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/frame_io.h"
#include "cli/input_file.h"
#include "engine/posture_engine.h"
#include "monitor/camera/camera_device.h"
#include "monitor/manual_scheduler.h"
#include "monitor/monitor_controller.h"
#include "store/baseline_record.h"
#include "store/history.h"
#include "store/key_value_store.h"
#include "store/onboarding.h"
#include "store/recorder_lock.h"
#include "store/settings.h"
#include "vision/face_landmarker.h"
#include "vision/frame_reader.h"
#include "vision/pose_landmarker.h"

namespace trellan::cli {

namespace {

using Json = nlohmann::ordered_json;

// A gap between frames longer than this is one jump of the clock: it outlasts every timer of
// the coach (the longest, the blink break's half-hour quiet time), so living through it tick
// by tick would only record a frozen picture, for as long as the recording claims.
constexpr double kLongGapMs = 3'600'000;

constexpr const char* kUsage =
    "usage: trellan-cli coach [--settings FILE] [--store PATH] [--json] [VIDEO]\n"
    "       trellan-cli coach [--settings FILE] [--store PATH] [--json] --frames FILE|-\n"
    "\n"
    "Runs the whole coach on VIDEO (default: the bundled demo clip) with the video's own time\n"
    "as the clock: the start-up calibration, presence, classification, nudges, notices and the\n"
    "day's totals. Onboarding counts as done; the main window counts as unfocused with the\n"
    "nudge window enabled.\n"
    "\n"
    "  --settings FILE  a settings record (JSON, as stored) to coach with\n"
    "  --store PATH     the store file to read and write (default: a temporary store in\n"
    "                   memory; the user's data is never touched)\n"
    "  --json           one event per line: {\"t\": seconds, \"event\": name, ...}; events are\n"
    "                   calibration, nudge, fixed, notice, away, back, too-far, near, status,\n"
    "                   camera-trouble (with its cause), camera-recovered and, last, summary\n"
    "                   with the day's totals\n"
    "  --frames FILE    coach a stream of frame lines (as 'trellan-cli detect' prints them)\n"
    "                   instead of a video: its t is the clock, a frame without a pose is a\n"
    "                   moment in which nobody is seen, and the camera stalls after the last\n"
    "                   frame\n"
    "\n"
    // One line, so that the rule reads (and is found) as one sentence.
    "t is milliseconds, 0 to 1e13, increasing; a gap between frames longer than an hour is one "
    "jump of the clock: the coach resumes after it as after a sleep, and the gap itself is not "
    "recorded.\n"
    "A frame line longer than 4 MiB is refused.\n"
    "\n"
    "Without --json it prints a timeline: every second the score, class and rows, and every\n"
    "event as it happens. Exit status 2 for bad input; 1 when the video stops decoding before\n"
    "its end, when the store drops a write or when the output cannot be written.\n";

struct Options {
    std::string settingsFile;
    std::string storePath;
    bool json = false;
    std::optional<std::string> frames;
    std::optional<std::string> video;
};

// ---- The desktop and the store ----

// A desktop with the main window in the background, the nudge window available and no
// notification service.
class HeadlessDesktop final : public CoachDesktop {
public:
    void showNudge(std::string_view) override {}
    void hideNudge() override {}
    void markNudgeFixed() override {}
    void notify(std::string_view, std::string_view) override {}
    void requestNotificationPermission(std::function<void(bool)> answer) override { answer(false); }
    bool isMainWindowFocused() override { return false; }
    void openCameraPrivacySettings() override {}
};

// The chosen store with onboarding counted as done and, until the coach changes them, the
// given settings; neither is written to the store. The coach goes on when a write is dropped
// (as the program does); the first one is reported at once and the command fails at the end.
class CoachStore final : public KeyValueStore {
public:
    CoachStore(KeyValueStore& store, std::optional<std::string> settingsText, std::string name)
        : m_store(store), m_settingsText(std::move(settingsText)), m_name(std::move(name)) {}
    std::optional<std::string> get(std::string_view key) override {
        if (key == kOnboardingKey) return std::string("done");
        if (key == kSettingsKey && m_settingsText) return m_settingsText;
        return m_store.get(key);
    }
    bool set(std::string_view key, std::string_view text) override {
        if (key == kSettingsKey) m_settingsText.reset();
        return noted(m_store.set(key, text), key);
    }
    Result<std::vector<StoredRecord>> entries() override { return m_store.entries(); }
    bool setAll(std::span<const StoredRecord> records) override {
        return noted(m_store.setAll(records), records.empty() ? "" : records.front().key);
    }
    bool update(std::string_view key, const RecordChange& change) override {
        if (key == kSettingsKey && m_settingsText) {
            // The settings given with --settings are the record until the coach changes it.
            const std::optional<std::string> next = change(m_settingsText);
            if (!next) return true;
            m_settingsText.reset();
            return noted(m_store.set(key, *next), key);
        }
        return noted(m_store.update(key, change), key);
    }

    FollowedFile followFile(const RecordCarry& carry) override { return m_store.followFile(carry); }

    bool droppedWrites() const { return m_dropped; }

private:
    bool noted(bool written, std::string_view key) {
        if (!written && !m_dropped) {
            printError("coach", "could not write " + quotedName(key) + " to the store " +
                                    quotedName(m_name) + "; the run goes on without saving");
        }
        m_dropped = m_dropped || !written;
        return written;
    }

    KeyValueStore& m_store;
    std::optional<std::string> m_settingsText;
    std::string m_name;
    bool m_dropped = false;
};

// ---- Output ----

std::string rowsText(const RowsOk& rows) {
    auto mark = [](bool ok) { return ok ? "ok " : "BAD"; };
    return std::string("head ") + mark(rows.head) + "  shoulders " + mark(rows.shoulders) +
           "  screen " + mark(rows.screen);
}

// Prints the controller's events as lines or as a readable timeline.
class Reporter {
public:
    Reporter(bool json, const ManualClock& clock, double startMs)
        : m_json(json), m_clock(clock), m_startMs(startMs) {}

    // The status the run starts with; later ones come as events.
    void start(const MonitorSnapshot& s) { status(s.status); }

    void observe(const MonitorEvent& event) {
        std::visit([this](const auto& e) { report(e); }, event);
    }

    // The once-a-second line of the timeline.
    void second(const MonitorSnapshot& s) {
        if (m_json) return;
        std::string line;
        if (s.steppedAway) {
            line = "stepped away";
        } else if (s.tooFarActive) {
            line = "too far";
        } else if (!s.active) {
            line = "paused";
        } else if (s.calibration.phase != CapturePhase::Idle) {
            line = "calibrating (" + std::string(capturePhaseName(s.calibration.phase)) + ")";
        } else if (s.latestReading) {
            const LiveReading& r = *s.latestReading;
            char text[32];
            std::snprintf(text, sizeof text, "score %3d %-4s  ", r.score,
                          postureClassName(r.classification));
            line = text + rowsText(r.rowsOk);
            if (s.coach.warningActive) line += "  [" + s.coach.warningMessage + "]";
        } else {
            line = "no reading";
        }
        std::printf("%7.1fs  %s\n", seconds(), line.c_str());
    }

    void summary(const MonitorSnapshot& s) {
        Json e = event("summary");
        e["day"] = s.today.dayKey;
        e["activity"] = parseJson(dayActivityText(s.today.activity)).value_or(Json::object());
        e["averageScore"] = s.averageScore();
        if (m_json) {
            printJsonLine(e);
            return;
        }
        const DayActivity& d = s.today.activity;
        std::printf(
            "%7.1fs  summary for %s: good %gs, poor %gs, average score %d, nudges %g "
            "(heeded %g, ignored %g)\n",
            seconds(), s.today.dayKey.c_str(), d.goodSeconds, d.poorSeconds, s.averageScore(),
            d.alertCount, d.nudgesHeeded, d.nudgesIgnored);
    }

private:
    void status(MonitorStatus status) {
        Json e = event("status");
        e["status"] = std::string(monitorStatusName(status));
        emit(e, "status " + std::string(monitorStatusName(status)));
    }
    void report(const StatusChanged& s) { status(s.status); }
    void report(const CalibrationFinished& c) {
        Json e = event("calibration");
        e["ok"] = c.ok();
        e["mode"] = std::string(captureModeName(c.mode));
        if (c.failure) e["reason"] = std::string(calibrationFailureReason(*c.failure));
        emit(e, c.failure ? "calibration failed: " + std::string(captureErrorMessage(*c.failure))
                          : std::string("calibration ok"));
    }
    void report(const NudgeRaised& n) {
        Json e = event("nudge");
        e["text"] = n.text;
        emit(e, "nudge: " + n.text);
    }
    void report(const NudgeFixed& f) {
        Json e = event("fixed");
        if (f.heeded) {
            e["heeded"] = *f.heeded;
        } else {
            e["heeded"] = nullptr;
        }
        const char* how = !f.heeded ? "no nudge was pending" : *f.heeded ? "heeded" : "ignored";
        emit(e, std::string("fixed (") + how + ")");
    }
    void report(const NoticeShown& n) {
        Json e = event("notice");
        e["text"] = n.text;
        emit(e, "notice: " + n.text);
    }
    void report(const PresenceChanged& p) {
        const std::string name(presenceEventName(p.change));
        emit(event(name.c_str()), name);
    }
    void report(const CameraTroubleEvent& c) {
        Json e = event("camera-trouble");
        e["cause"] = std::string(cameraProblemName(c.problem));
        e["message"] = c.message;
        emit(e, "camera trouble (" + std::string(cameraProblemName(c.problem)) + "): " + c.message);
    }
    void report(const CameraRecovered&) { emit(event("camera-recovered"), "camera recovered"); }

    double seconds() const { return (m_clock.monotonicMs() - m_startMs) / 1000; }
    Json event(const char* name) const {
        Json e = Json::object();
        e["t"] = std::round(seconds() * 1000) / 1000;
        e["event"] = name;
        return e;
    }
    void emit(const Json& e, const std::string& text) {
        if (m_json) {
            printJsonLine(e);
        } else {
            std::printf("%7.2fs  * %s\n", seconds(), text.c_str());
        }
    }

    bool m_json;
    const ManualClock& m_clock;
    double m_startMs;
};

// ---- The run ----

Result<std::optional<std::string>> readSettingsFile(const std::string& path) {
    if (path.empty()) return std::optional<std::string>();
    // A settings record is a few hundred bytes.
    constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;
    auto text = TRY(readSmallFile(path, "settings file", kMaxSettingsBytes));
    const auto parsed = parseJson(text);
    if (!parsed || !parsed->is_object()) {
        return unexpected("shape",
                          quotedName(path) + " must hold a settings record (a JSON object)");
    }
    return std::optional<std::string>(std::move(text));
}

// The machine's offset from UTC now, so that the day's key is the local date.
std::int64_t localUtcOffsetMs() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::int64_t>(local.tm_gmtoff) * 1000;
}

// The store the run reads and writes, held for the whole run.
struct OpenedStore {
    std::unique_ptr<KeyValueStore> store;
    std::optional<RecorderLock> recorder;
};

// The store at `path`, or a temporary one in memory when `path` is empty.
Result<OpenedStore> openStore(const std::string& path) {
    OpenedStore opened;
    if (path.empty()) {
        opened.store = std::make_unique<InMemoryStore>();
        return opened;
    }
    // A store must be a regular file (or not exist yet): SQLite would wait on a FIFO.
    TRY(checkInputPath(path, "store", FileKind::Regular, true));
    // One recorder per store: a second one would overwrite the first one's seconds.
    opened.recorder.emplace(TRY(RecorderLock::acquire(path)));
    opened.store = TRY(SqliteStore::open(path));
    return opened;
}

// The recording and the landmarkers that read it.
struct Recording {
    std::unique_ptr<Timeline> timeline;
    PostureEngine::PoseLandmarkerFactory pose;
    PostureEngine::FaceLandmarkerFactory face;
};

Result<Recording> openTimeline(const Options& o) {
    Recording recording;
    if (o.frames) {
        auto frames = TRY(FramesTimeline::read(*o.frames));
        const FramesTimeline& recorded = *frames;
        recording.pose = [&recorded]() -> Result<std::unique_ptr<PoseLandmarker>> {
            return std::unique_ptr<PoseLandmarker>(std::make_unique<RecordedPose>(recorded));
        };
        recording.face = [&recorded]() -> Result<std::unique_ptr<FaceLandmarker>> {
            return std::unique_ptr<FaceLandmarker>(std::make_unique<RecordedFace>(recorded));
        };
        recording.timeline = std::move(frames);
        return recording;
    }
    if (o.video) {
        TRY(checkInputPath(*o.video, "video", FileKind::Regular));
        recording.timeline =
            TRY(VideoTimeline::open(vision::VideoReader::open(*o.video), *o.video));
    } else {
        // The demo clip packed into the program.
        auto clip = TRY(assets::packagedBytes(kPackedDemoClip));
        recording.timeline = TRY(VideoTimeline::open(
            vision::VideoReader::open(std::move(clip), "the demo clip"), "the demo clip"));
    }
    recording.pose = [] { return vision::createPoseLandmarker({}); };
    recording.face = [] { return vision::createFaceLandmarker({}); };
    return recording;
}

// Plays the recording through the whole coach and reports; returns the exit status.
int run(const Options& o, CoachStore& store, Recording recording) {
    Timeline& timeline = *recording.timeline;
    const std::int64_t wallNowMs = SystemClock().wallClockMs();
    const double startMs = timeline.startMs();
    // Frame times are at most kMaxFrameTimeMs, so the start converts exactly.
    ManualClock clock(wallNowMs - static_cast<std::int64_t>(startMs), localUtcOffsetMs());
    clock.setMonotonicMs(startMs);
    ManualScheduler scheduler(clock);
    timeline.showAt(startMs);

    PostureEngine engine(loadBaseline(store),
                         [&store](const Baseline& b) { (void)saveBaseline(store, b); });
    engine.setLandmarkerFactories(std::move(recording.pose), std::move(recording.face));
    HeadlessDesktop desktop;

    Reporter reporter(o.json, clock, startMs);
    MonitorController controller(MonitorDeps{
        .scheduler = scheduler,
        .clock = clock,
        .engine = engine,
        .store = store,
        .cameras =
            [&timeline](const std::optional<std::string>&) {
                return std::unique_ptr<CameraSource>(std::make_unique<TimelineCamera>(timeline));
            },
        .desktop = desktop,
        .background = {},
        .sessionActive = true,
    });
    reporter.start(*controller.snapshot());
    controller.setEventListener([&reporter](const MonitorEvent& e) { reporter.observe(e); });
    controller.startMonitoring();
    Timer seconds;
    seconds.startRepeating(scheduler, 1000, [&] { reporter.second(*controller.snapshot()); });

    // Each step moves the recording to the next moment something is due, so the tick sees
    // exactly the frame shown then. A long gap between frames is one jump of the clock, as a
    // sleep of the machine would be, never hours of ticks.
    while (true) {
        const std::optional<double> upcoming = timeline.nextFrameMs();
        if (upcoming && *upcoming - clock.monotonicMs() > kLongGapMs) {
            scheduler.jumpTo(*upcoming);
            controller.systemWake();
        }
        const std::optional<double> next = scheduler.nextDueMs();
        if (!next || !timeline.showAt(*next)) break;
        scheduler.advanceTo(*next);
    }
    seconds.cancel();
    const auto last = controller.snapshot();
    controller.stopMonitoring();
    reporter.summary(*last);
    int status = 0;
    if (!last->modelsReady) {
        printError("coach", "the landmark models could not be loaded");
        status = 1;
    }
    if (const auto failure = timeline.failure()) {
        printError("coach", failure->message);
        status = 1;
    }
    if (store.droppedWrites()) {
        printError("coach", "the store " + quotedName(o.storePath) +
                                " dropped writes; the run's records are not all saved");
        status = 1;
    }
    return finishOutput("coach", status);
}

}  // namespace

int runCoach(Args args) {
    Options o;
    CLI::App app;
    app.add_option("--settings", o.settingsFile);
    app.add_option_function<std::string>("--store", [&o](const std::string& path) {
        if (path.empty()) rejectValue("--store needs a PATH");
        o.storePath = path;
    });
    app.add_flag("--json", o.json);
    app.add_option_function<std::string>("--frames", [&o](const std::string& f) { o.frames = f; });
    app.add_option_function<std::string>("VIDEO", [&o](const std::string& v) { o.video = v; });
    if (auto exit = parseCommandLine(app, "coach", kUsage, args)) return *exit;
    if (o.frames && o.video) {
        printError("coach", "give either VIDEO or --frames, not both");
        std::fputs(kUsage, stderr);
        return 2;
    }
    auto settingsText = readSettingsFile(o.settingsFile);
    if (!settingsText) {
        printError("coach", settingsText.error().message);
        return 2;
    }
    auto opened = openStore(o.storePath);
    if (!opened) {
        printError("coach", opened.error().message);
        return 2;
    }
    CoachStore store(*opened->store, std::move(*settingsText),
                     o.storePath.empty() ? std::string("in memory") : o.storePath);
    auto recording = openTimeline(o);
    if (!recording) {
        printError("coach", recording.error().message);
        return 2;
    }
    return run(o, store, std::move(*recording));
}

}  // namespace trellan::cli
