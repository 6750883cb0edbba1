// Renders the main window and the nudge window in each state they can show, from made-up
// snapshots over a real camera frame and the landmarks found on it, and saves one PNG per
// state. Run under a display with a compositor (scripts/screenshots does that).
//
//   trellan-screenshots [OUTDIR]
//   trellan-screenshots --wayland-desktop [OUTDIR]
//
// With --wayland-desktop, on a compositor with layer-shell: the nudge as the program shows it
// there, an overlay in the corner over the main window, the whole output taken with grim.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "monitor/calibration_capture.h"
#include "monitor/camera/camera_device.h"
#include "monitor/clock.h"
#include "monitor/coaching_notices.h"
#include "monitor/manual_scheduler.h"
#include "monitor/monitor_snapshot.h"
#include "shell/platform/wayland_overlay.h"
#include "views/items/render_backend.h"
#include "views/items/theme_fonts.h"
#include "views/models/camera_data_model.h"
#include "views/models/dashboard_model.h"
#include "views/models/monitor_model.h"
#include "views/models/nudge_model.h"
#include "views/models/onboarding_model.h"
#include "views/models/settings_model.h"
#include "views/models/update_model.h"
#include "views/rules/main_screen_rules.h"
#include "vision/frame_reader.h"
#include "vision/pose_landmarker.h"

namespace {

using namespace trellan;

// The loop below reads frames 0 through 20 and keeps the last one, so a clip with 20 frames or
// fewer makes loadScene fail.
constexpr std::size_t kFrameIndex = 20;  // upright, early in the demo clip

// One camera image and the landmarks found on that same image. Every reading built from a Scene
// carries these landmarks, so the drawn skeleton lines up with the picture behind it.
struct Scene {
    CameraFrame frame;
    PoseFrame landmarks;
};

// Reads forward to kFrameIndex, runs the landmarker once on that frame and only then writes into
// scene. On any failure it prints to stderr, returns false and leaves scene untouched.
bool loadScene(Scene& scene) {
    auto video = vision::VideoReader::open(demoClipPath());
    if (!video) {
        std::fprintf(stderr, "screenshots: %s\n", video.error().message.c_str());
        return false;
    }
    std::optional<vision::VideoReader::Frame> frame;
    for (std::size_t i = 0; i <= kFrameIndex; ++i) {
        auto next = (*video)->next();
        // A read error and the end of the clip both stop here, with the same message.
        if (!next || !*next) {
            std::fprintf(stderr, "screenshots: the demo clip is too short\n");
            return false;
        }
        frame = std::move(**next);
    }
    vision::PoseLandmarkerOptions options;
    // Image mode treats the frame as a single still rather than as part of a stream.
    options.runningMode = vision::RunningMode::Image;
    auto landmarker = vision::createPoseLandmarker(options);
    if (!landmarker) {
        std::fprintf(stderr, "screenshots: %s\n", landmarker.error().message.c_str());
        return false;
    }
    auto pose = (*landmarker)->detect(frame->image, 0);
    // The outer check catches a detection failure, and the inner one catches a frame in which
    // nobody was found.
    if (!pose || !*pose) {
        std::fprintf(stderr, "screenshots: no person found in the demo frame\n");
        return false;
    }
    scene.landmarks = std::move(**pose);
    // The image is moved into a shared_ptr to a const Image, so every copy of the frame, and of
    // any snapshot built on it, shares one buffer.
    scene.frame.image = std::make_shared<const Image>(std::move(frame->image));
    // reading() copies this number into each LiveReading's frameNumber, which ties every reading
    // to this frame.
    scene.frame.number = 1;
    scene.frame.timeMs = frame->timeMs;
    return true;
}

// Builds the reading for one shot from the score, from classifyScore's class for that score, from
// the scene's landmarks and from the per-row flags. The rows default to value-initialised flags.
// For example, reading(scene, 41, {false, false, true}) has its first two rows bad and its third
// row good.
std::shared_ptr<const LiveReading> reading(const Scene& scene, int score, RowsOk rows = {}) {
    auto r = std::make_shared<LiveReading>();
    r->frameNumber = scene.frame.number;
    r->score = score;
    r->classification = classifyScore(score);
    r->landmarks = scene.landmarks;
    r->rowsOk = rows;
    return r;
}

// The snapshot that every shot starts from: running, models ready, onboarding done, a baseline
// present and a reading with a score of 92 unless told otherwise. Every other field keeps its
// default.
MonitorSnapshot running(const Scene& scene, int score = 92) {
    MonitorSnapshot s;
    s.status = MonitorStatus::Running;
    s.modelsReady = true;
    s.onboardingDone = true;
    s.cameraName = "Demo video";
    // reading and latestReading point to the same object.
    s.reading = s.latestReading = reading(scene, score);
    s.calibration.baselineExists = true;
    return s;
}

// Thirty days of varied activity up to the day of `now`, a few days left out.
ActivityHistory aMonthOfHistory(std::int64_t now) {
    // Each day k gets its numbers from k alone, so every run gives the same month. For k = 1:
    // active = 1800 + 1237 = 3037 s and poorShare = 0.15 + 7/40 = 0.325, which gives 2050 good and
    // 987 poor seconds. Across all days, active stays within 1800 to 10799 s and poorShare within
    // 0.15 to 0.375.
    ActivityHistory history;
    for (int k = 0; k < 30; ++k) {
        // Three days are skipped, which leaves 27 entries. Day 0 is never skipped, which
        // openDashboardOnAMonth relies on when it looks up today.
        if (k == 4 || k == 11 || k == 12) continue;  // days away
        DayActivity d = emptyDayActivity();
        const double active = 1800 + (k * 1237 % 9000);
        const double poorShare = 0.15 + (k * 7 % 10) / 40.0;
        d.goodSeconds = std::round(active * (1 - poorShare));
        d.poorSeconds = std::round(active * poorShare);
        // Four scores per active second. scoreSum is the count times the day's mean, so for k = 1
        // the mean is 86 − 0.325 × 60 − 1 = 65.5.
        d.scoreCount = active * 4;
        d.scoreSum = d.scoreCount * (86 - poorShare * 60 - (k % 5));
        d.alertCount = 2 + k % 4;
        d.componentBadSeconds[Metric::HeadForward] = d.poorSeconds * 0.6;
        d.componentBadSeconds[Metric::Slouch] = d.poorSeconds * 0.45;
        d.componentBadSeconds[Metric::ShoulderTilt] = d.poorSeconds * 0.2;
        // Days step back 86,400,000 ms at a time from now: k = 0 is the day of now and k = 29 is
        // 29 days before it. The keys come from dayKeyAt, so they follow the local time zone.
        history[dayKeyAt(now - std::int64_t{k} * 86'400'000)] = d;
    }
    return history;
}

// An update service that always offers 0.7.0 and installs when the tool says so.
class ShotUpdates final : public update::UpdateBackend {
public:
    // The offer is handed back at once, inside check itself, with no waiting.
    void check(CheckDone done) override {
        update::AvailableUpdate offer;
        offer.currentVersion = "0.6.0";
        offer.version = "0.7.0";
        done(std::optional<update::AvailableUpdate>(offer));
    }
    // Only stores the two callbacks. Nothing more happens until main calls progress() or finish(),
    // which is how the banner is stepped through its states one picture at a time.
    void downloadAndInstall(const update::AvailableUpdate&, ProgressSink progress,
                            InstallDone done) override {
        m_progress = std::move(progress);
        m_done = std::move(done);
    }
    bool canInstall() const override { return true; }
    // Must come after a downloadAndInstall call. Before one, the stored function is empty and
    // calling it throws std::bad_function_call.
    void progress(const update::UpdateProgressEvent& event) { m_progress(event); }
    void finish(Result<void> result) { m_done(std::move(result)); }

private:
    ProgressSink m_progress;
    InstallDone m_done;
};

// A shot of the main window, saved as main-<name>.png. set changes a fresh running snapshot and
// may drive the model before that snapshot is applied. then runs only after the page has had time
// to show.
struct MainShot {
    const char* name;
    std::function<void(MonitorSnapshot&, views::MonitorModel&)> set;
    // Once the state shows: what only a shown page can take (its scroll position).
    std::function<void()> then = {};
};

// score and fixed are used by behindNudge and decide whether setFixed is called. afterMs is how
// long to wait after the slide-in starts before taking the picture, so 220 catches the card while
// it is still moving.
struct NudgeShot {
    const char* name;
    int score;
    bool fixed;
    int afterMs = 1200;  // from the start of the slide-in
};

// The item named `name` under `item` (itself included), or null. Walks the visual tree: items
// that a Loader or Repeater made are not QObject children of what shows them.
QQuickItem* named(QQuickItem* item, const char* name) {
    // Searches depth first, checking a parent before its children, and returns the first match.
    if (item->objectName() == QLatin1String(name)) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = named(child, name)) return found;
    return nullptr;
}

QQuickItem* named(QQuickWindow* window, const char* name) {
    return named(window->contentItem(), name);
}

// Scrolls a Flickable to its end.
void scrollToEnd(QQuickItem* flickable) {
    // A null item is ignored, so a name that named() cannot find just leaves the page unscrolled.
    if (!flickable) return;
    // For example, a content height of 1500 in a 600-high view gives contentY = 900. Content
    // shorter than the view gives a negative end, which is clamped to 0.
    const qreal end =
        flickable->property("contentHeight").toReal() - flickable->property("height").toReal();
    flickable->setProperty("contentY", std::max<qreal>(0, end));
}

// A pointer event at `pos` in the window, as the display server would deliver it.
void pointer(QQuickWindow* window, QEvent::Type type, QPointF pos) {
    // Only a press reports the left button as held. A press and a release name the left button as
    // the one that changed, while a move names no button.
    const bool down = type == QEvent::MouseButtonPress;
    QMouseEvent event(type, pos, window->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the event at once, before it returns, rather than queueing it.
    QGuiApplication::sendEvent(window, &event);
}

// The middle of the first item called `name`, in the window's coordinates.
QPointF middleOf(QQuickWindow* window, const char* name) {
    // If nothing has the name, the error is printed and (0, 0) is returned, so a pointer sent
    // there lands at the window's top-left corner.
    QQuickItem* item = named(window, name);
    if (!item) {
        std::fprintf(stderr, "screenshots: no item %s\n", name);
        return {};
    }
    // The item's centre, mapped from its own coordinates into the window's.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
}

// Runs a local event loop for ms milliseconds so that animations, bindings and loaders can move
// forward. Without it, a grab taken right after a change would show the window before the change.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A key as the keyboard gives it: pressed and released.
void key(QQuickWindow* window, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Both events go straight to the window, and the 80 ms wait lets the focus change show before
    // the next key.
    QKeyEvent press(QEvent::KeyPress, k, modifiers);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, k, modifiers);
    QCoreApplication::sendEvent(window, &release);
    settle(80);
}

// The settings page scrolled to its end, as a user at a small window scrolls to the rest.
void scrollSettingsToEnd(QQuickWindow* window) {
    // The 300 ms wait lets the page lay itself out at its new size, so its content height is known
    // before scrolling.
    settle(300);
    scrollToEnd(named(window, "settingsContent"));
}

// A press of the pointer somewhere harmless: the focus rings go away as they do for a user
// who takes up the mouse again.
void pointerUsed() {
    // QCoreApplication::sendEvent passes the event through any filters installed on the
    // application. A filter there sees the press even though it goes to a throwaway object, so no
    // control is clicked.
    QObject somewhere;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&somewhere, &press);
}

bool save(QQuickWindow* window, const QString& path) {
    // On success, prints the path to stdout so a caller can collect the files. A failed grab or a
    // failed write goes to stderr, and the caller counts it.
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Used both on the Wayland desktop and in the plain run below, so each state's picture appears
// under both name prefixes. The text and sliding-in states show a poor score of 41, and the fixed
// state shows 92.
const NudgeShot kNudgeStates[] = {
    {"text", 41, false}, {"fixed", 92, true}, {"sliding-in", 41, false, 220}};

// The main screen behind a nudge: "A little closer than usual" is the screen row gone bad;
// once fixed, every row is good again.
MonitorSnapshot behindNudge(const Scene& scene, const NudgeShot& state) {
    // The third row flag follows state.fixed: with fixed false, the rows are {true, true, false},
    // so only the third row is bad.
    MonitorSnapshot s = running(scene, state.score);
    s.reading = s.latestReading = reading(scene, state.score, {true, true, state.fixed});
    return s;
}

// The nudge states as a Wayland desktop shows them: the layer-shell overlay placed as the
// program places it, over the main window, taken from the output by grim.
int waylandNudges(const Scene& scene, views::MonitorModel& model, views::NudgeModel& nudge,
                  QQuickWindow& mainWindow, QQuickWindow& nudgeWindow, const QString& out) {
    // If the overlay cannot be created, this returns 1 before any window is shown.
    auto overlay = shell::platform::LayerShellOverlay::create(nudgeWindow);
    if (!overlay) {
        std::fprintf(stderr, "screenshots: not on a Wayland compositor with layer-shell\n");
        return 1;
    }
    // The same margins and card rectangle the program uses, so the overlay sits where it sits for
    // a user.
    const views::EdgeMargins margins = views::nudgeEdgeMargins();
    const views::CardRect card = views::nudgeCardRect();
    // The main window is shown with a plain running snapshot and given 900 ms to settle before the
    // first nudge is placed over it.
    model.setSnapshot(std::make_shared<const MonitorSnapshot>(running(scene)));
    mainWindow.show();
    settle(900);
    int failures = 0;
    for (const NudgeShot& state : kNudgeStates) {
        model.setSnapshot(std::make_shared<const MonitorSnapshot>(behindNudge(scene, state)));
        nudge.setText("A little closer than usual");
        if (state.fixed) nudge.setFixed();
        // Entering is switched off before the window is placed and on only after place succeeds,
        // so the slide-in, and the afterMs count, start once the surface is in position.
        nudge.setEntering(false);
        nudgeWindow.show();
        // A placement failure stops the whole run with 1, even if earlier states were already
        // saved.
        if (!overlay->place(
                mainWindow.screen(),
                {margins.right, margins.bottom, QRect(card.x, card.y, card.width, card.height)})) {
            std::fprintf(stderr, "screenshots: the compositor did not place the nudge\n");
            return 1;
        }
        nudge.setEntering(true);
        settle(state.afterMs);
        const QString path = QDir(out).filePath(QString("wayland-nudge-%1.png").arg(state.name));
        // QProcess::execute waits for the command to finish and returns its exit code, or a
        // negative value if it could not start or crashed. Any non-zero result counts as one
        // failure, and the loop goes on to the next state.
        if (QProcess::execute(QStringLiteral("grim"), {path}) == 0) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "screenshots: grim could not write %s\n", qPrintable(path));
            ++failures;
        }
        nudge.setEntering(false);
        // The overlay is released and the window hidden, so each state is placed again from
        // scratch.
        overlay->release();
        nudgeWindow.hide();
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // The application must exist before the render backend is chosen or any window is loaded.
    QApplication app(argc, argv);
    views::chooseRenderBackend();
    QStringList arguments = app.arguments();
    // Only the first argument is checked for the flag, so it must come before the output
    // directory. Once it is removed, the directory is the next argument, or "screenshots" under
    // the working directory.
    const bool waylandDesktop = arguments.value(1) == QLatin1String("--wayland-desktop");
    if (waylandDesktop) arguments.removeAt(1);
    const QString out = arguments.value(1, QStringLiteral("screenshots"));
    // mkpath also succeeds if the directory already exists.
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "screenshots: cannot create %s\n", qPrintable(out));
        return 1;
    }
    // Only the fonts that failed are returned. Each is reported, but the run carries on with
    // whatever font takes its place.
    for (const QString& font : views::loadThemeFonts()) {
        std::fprintf(stderr, "screenshots: the font %s could not be loaded\n", qPrintable(font));
    }
    Scene scene;
    if (!loadScene(scene)) return 1;

    // No frame until the camera delivers one.
    bool noFrameYet = false;
    // Commands are dropped. The frame source reads noFrameYet by reference, so the no-frame-yet
    // shot can make it return an empty frame, and the main loop sets the flag back to false after
    // every shot.
    views::MonitorModel model([](MonitorCommand) {},
                              [&] { return noFrameYet ? CameraFrame{} : scene.frame; });
    views::NudgeModel nudge;
    // A fixed time, so that a mute with an end looks the same in every run.
    constexpr std::int64_t kNow = 1'765'000'000'000;
    views::SettingsModel settings(
        [](MonitorCommand) {},
        // No mail program on the machine: "Contact support" shows the address instead.
        [](const QString& url, std::function<void(bool)> done) {
            // Every link except a mailto: one reports that it opened.
            done(!url.startsWith(QStringLiteral("mailto:")));
        },
        {"https://example.org/privacy", "https://example.org/terms", "mailto:help@example.org"},
        QStringLiteral("0.6.0"), [] { return kNow; });
    views::DashboardModel dashboard([] { return kNow; });
    // The scan step's capture ends when the tool says so.
    std::function<void()> captureOver;
    // Keeps the done callback from the onboarding calibration command so that the "done" shot can
    // end the capture by calling it. The animated model further down passes false as the second
    // argument instead.
    views::OnboardingModel onboarding(
        [&captureOver](MonitorCommand c) {
            if (auto* calibrate = std::get_if<command::CalibrateForOnboarding>(&c))
                captureOver = calibrate->done;
        },
        true);
    // The camera page: two webcams of one model and a laptop's own, login autostart off, and
    // an import that the page refuses.
    QTemporaryDir config;
    // The getter and the setter share this flag, so an autostart that is switched on reads back as
    // on in every later shot.
    bool autostartOn = false;
    // Every record read returns an empty list, and records written are dropped. Two of the three
    // devices share one name, which the camera list has to tell apart.
    views::CameraDataModel cameraData({
        [](MonitorCommand) {},
        [] {
            return std::vector<CameraDevice>{
                {"/dev/v4l/by-id/usb-Chicony_Integrated_Camera-video-index0",
                 "Integrated Camera: Integrated C", "/dev/video0"},
                {"/dev/video2", "Logitech BRIO", "/dev/video2"},
                {"/dev/video4", "Logitech BRIO", "/dev/video4"}};
        },
        [&autostartOn]() -> Result<bool> { return autostartOn; },
        [&autostartOn](bool on) -> Result<void> {
            autostartOn = on;
            return {};
        },
        [] { return Result<std::vector<StoredRecord>>(std::vector<StoredRecord>{}); },
        [](std::vector<StoredRecord>) {},
        std::nullopt,
    });
    // The update banner's states each come from a model of their own: within a run the status
    // never goes back to "idle".
    ManualClock updateClock;
    ManualScheduler updateTimers(updateClock);
    ShotUpdates updateService;
    // Each call makes a new UpdateModel on the same service and timers, connected to the monitor
    // and settings models, so every banner sequence can start again from an offer.
    const auto newUpdates = [&] {
        auto m = std::make_unique<views::UpdateModel>(
            updateService, updateTimers, [] {}, [](const QString&) { return true; },
            QStringLiteral("https://example.org/download"));
        views::connectUpdateScreens(*m, model, settings);
        return m;
    };
    std::unique_ptr<views::UpdateModel> updates = newUpdates();
    QQmlApplicationEngine engine;
    // Initial properties apply to the next load only. The main window gets six objects, then the
    // properties are replaced so the nudge window gets its two. The load order puts the main
    // window at root index 0 and the nudge window at 1.
    engine.setInitialProperties({{"updates", QVariant::fromValue(updates.get())},
                                 {"monitor", QVariant::fromValue(&model)},
                                 {"cameraData", QVariant::fromValue(&cameraData)},
                                 {"settings", QVariant::fromValue(&settings)},
                                 {"dashboard", QVariant::fromValue(&dashboard)},
                                 {"onboarding", QVariant::fromValue(&onboarding)}});
    engine.load(QUrl(QStringLiteral("qrc:/Trellan/MainWindow.qml")));
    engine.setInitialProperties(
        {{"monitor", QVariant::fromValue(&model)}, {"nudge", QVariant::fromValue(&nudge)}});
    engine.load(QUrl(QStringLiteral("qrc:/Trellan/NudgeWindow.qml")));
    // If either window failed to load, the count differs and the run exits with 1 without a
    // message.
    if (engine.rootObjects().size() != 2) return 1;
    auto* mainWindow = qobject_cast<QQuickWindow*>(engine.rootObjects()[0]);
    auto* nudgeWindow = qobject_cast<QQuickWindow*>(engine.rootObjects()[1]);
    // On the Wayland desktop, only the nudge shots are taken, and the program returns their
    // result.
    if (waylandDesktop) return waylandNudges(scene, model, nudge, *mainWindow, *nudgeWindow, out);

    using Model = views::MonitorModel;
    // A month of history, and the dashboard open on it.
    const auto openDashboardOnAMonth = [&](MonitorSnapshot& s, Model& m) {
        // The month is built around kNow. The at() lookup finds today because day 0 is always
        // present in the history.
        s.history = std::make_shared<const ActivityHistory>(aMonthOfHistory(kNow));
        s.today = TodayTotals{dayKeyAt(kNow), s.history->at(dayKeyAt(kNow))};
        // The dashboard model gets its own copy of the snapshot before the page opens. The monitor
        // model gets the same snapshot afterwards, from the main loop.
        dashboard.setSnapshot(std::make_shared<const MonitorSnapshot>(s));
        m.openDashboard();
    };
    // The My App page with the update row in the state `hooks` gives.
    const auto myAppWith = [&](views::UpdateHooks hooks) {
        // hooks is captured by value so each returned lambda keeps its own state. Everything else
        // is captured by reference to main's locals, which outlive the shot list.
        return [&, hooks](MonitorSnapshot& s, Model& m) {
            settings.setSettings(s.settings);
            settings.setUpdateHooks(hooks);
            m.openSettings();
            // The 100 ms wait lets the settings page exist before a section is chosen on it.
            settle(100);
            settings.showSection(views::SettingsModel::MyApp);
        };
    };
    // The month on both charts' range `range` (0 24h, 1 7d, 2 30d).
    const auto dashboardOnRange = [&](int range) {
        // Both charts are set to the same range index, so a single shot shows them agreeing.
        return [&, range](MonitorSnapshot& s, Model& m) {
            openDashboardOnAMonth(s, m);
            dashboard.chooseSplitRange(range);
            dashboard.chooseTrendRange(range);
        };
    };
    // Runs as a shot's then step, after the 900 ms settle, once the dashboard's content height is
    // known.
    const auto scrollDashboardToEnd = [&] { scrollToEnd(named(mainWindow, "dashboardScroller")); };
    // All these shots share the settings, camera and dashboard models, so what one shot sets on
    // those carries over to later shots unless the loop's reset or a later set replaces it.
    const std::vector<MainShot> mainStates = {
        {"loading", [](MonitorSnapshot& s, Model&) { s.status = MonitorStatus::RequestingCamera; }},
        {"warming-up",
         [](MonitorSnapshot& s, Model&) {
             // The models are not ready and there is no reading, while the status stays Running.
             s.modelsReady = false;
             s.reading = s.latestReading = nullptr;
         }},
        {"live-good",
         [&](MonitorSnapshot& s, Model&) { s.reading = s.latestReading = reading(scene, 92); }},
        {"live-fair",
         [&](MonitorSnapshot& s, Model&) {
             // A fair score of 68 with only the first row bad.
             s.reading = s.latestReading = reading(scene, 68, {false, true, true});
         }},
        {"live-poor",
         [&](MonitorSnapshot& s, Model&) {
             s.reading = s.latestReading = reading(scene, 41, {false, false, true});
         }},
        {"live-no-baseline",
         [](MonitorSnapshot& s, Model&) {
             // Neither a reading nor a baseline exists.
             s.reading = s.latestReading = nullptr;
             s.calibration.baselineExists = false;
         }},
        {"veil-stepped-away", [](MonitorSnapshot& s, Model&) { s.steppedAway = true; }},
        {"veil-paused", [](MonitorSnapshot& s, Model&) { s.active = false; }},
        {"veil-too-far", [](MonitorSnapshot& s, Model&) { s.tooFarActive = true; }},
        {"reconnecting", [](MonitorSnapshot& s, Model&) { s.cameraTrouble = true; }},
        {"warning",
         [&](MonitorSnapshot& s, Model&) {
             s.reading = s.latestReading = reading(scene, 41, {false, false, true});
             s.coach.warningActive = true;
             s.coach.warningMessage = "A little closer than usual";
         }},
        {"confirmation", [](MonitorSnapshot& s, Model&) { s.coach.celebrating = true; }},
        {"calibration-countdown",
         [](MonitorSnapshot& s, Model&) {
             s.calibration.phase = CapturePhase::Countdown;
             s.calibration.count = 2;
         }},
        {"calibration-slouch-countdown",
         [](MonitorSnapshot& s, Model&) {
             s.calibration.phase = CapturePhase::Countdown;
             s.calibration.mode = CaptureMode::Slouch;
             s.calibration.count = 3;
         }},
        {"calibration-done",
         [](MonitorSnapshot& s, Model&) { s.calibration.phase = CapturePhase::Done; }},
        {"calibration-slouch-done",
         [](MonitorSnapshot& s, Model&) {
             s.calibration.phase = CapturePhase::Done;
             s.calibration.mode = CaptureMode::Slouch;
         }},
        {"calibration-error",
         [](MonitorSnapshot& s, Model&) {
             s.calibration.phase = CapturePhase::Error;
             s.calibration.errorMsg =
                 "You moved during the countdown — hold the pose and try again.";
         }},
        {"calibration-view",
         [](MonitorSnapshot& s, Model& m) {
             s.calibration.calibrated = true;
             m.openCalibration();
         }},
        {"calibration-view-first",
         [](MonitorSnapshot& s, Model& m) {
             s.calibration.baselineExists = false;
             s.reading = s.latestReading = nullptr;
             m.openCalibration();
         }},
        {"baseline-prompt",
         [](MonitorSnapshot& s, Model& m) {
             // A first calibration that failed asks for a baseline once it is over.
             MonitorSnapshot failed = s;
             // The model first gets a failed first calibration. The loop then applies s, which has
             // the phase back to its default and still no baseline. That change from failed to
             // over is what brings up the prompt.
             failed.calibration.baselineExists = false;
             failed.calibration.phase = CapturePhase::Error;
             m.setSnapshot(std::make_shared<const MonitorSnapshot>(failed));
             s.calibration.baselineExists = false;
             s.reading = s.latestReading = nullptr;
         }},
        {"dashboard-empty",
         [&](MonitorSnapshot& s, Model& m) {
             // An empty history and an empty today.
             s.today = TodayTotals{dayKeyAt(kNow), emptyDayActivity()};
             s.history = std::make_shared<const ActivityHistory>();
             dashboard.setSnapshot(std::make_shared<const MonitorSnapshot>(s));
             m.openDashboard();
         }},
        {"dashboard-month", [&](MonitorSnapshot& s, Model& m) { openDashboardOnAMonth(s, m); }},
        {"settings-balanced",
         [&](MonitorSnapshot& s, Model& m) {
             settings.setSettings(s.settings);
             m.openSettings();
         }},
        {"settings-strict-muted",
         [&](MonitorSnapshot& s, Model& m) {
             // The strict preset is laid over the stored settings, and then the mute is made to
             // last with no end.
             s.settings = overlaySettings(s.settings, coachingStylePatch(CoachingStyle::Strict));
             s.settings.muteUntil = static_cast<double>(muteForeverMs);
             settings.setSettings(s.settings);
             m.openSettings();
         }},
        {"settings-custom",
         [&](MonitorSnapshot& s, Model& m) {
             // A stored cooldown off the slider's step keeps its own text.
             s.settings.coachingStyle = CoachingStyle::Custom;
             s.settings.cooldownSec = 100;
             settings.setSettings(s.settings);
             m.openSettings();
         }},
        {"settings-myapp", myAppWith({})},
        {"settings-myapp-no-mail",
         [&](MonitorSnapshot& s, Model& m) {
             settings.setSettings(s.settings);
             m.openSettings();
             settle(100);
             settings.showSection(views::SettingsModel::MyApp);
             // The support link goes to the opener as a mailto: link, the opener reports failure,
             // and the page shows the address instead.
             settings.openLink(QStringLiteral("support"));
         }},
        {"settings-myapp-update", myAppWith({std::string("0.7.0"), views::UpdateStatus::Idle})},
        // The update row as the update goes on, and after a check that failed.
        {"settings-myapp-update-downloading",
         myAppWith({std::string("0.7.0"), views::UpdateStatus::Downloading})},
        {"settings-myapp-update-ready",
         myAppWith({std::string("0.7.0"), views::UpdateStatus::Ready})},
        {"settings-myapp-update-failed",
         myAppWith({std::string("0.7.0"), views::UpdateStatus::Error})},
        {"settings-myapp-check-failed",
         myAppWith({std::nullopt, views::UpdateStatus::Idle, true, std::string("15:40")})},
        {"settings-camera",
         [&](MonitorSnapshot& s, Model& m) {
             // The chosen id is one of the two devices that share a name.
             s.settings.cameraDeviceId = "/dev/video2";
             s.cameraName = "Logitech BRIO";
             settings.setSettings(s.settings);
             cameraData.setSettings(s.settings);
             m.openSettings();
             settle(100);
             settings.showSection(views::SettingsModel::Camera);
         }},
        // Every page at the window's smallest size.
        {"settings-general-min",
         [&](MonitorSnapshot& s, Model& m) {
             settings.setSettings(s.settings);
             m.openSettings();
             // The loop sets the window back to 900 × 640 after each shot.
             mainWindow->resize(560, 600);
         }},
        {"settings-general-min-end",
         [&](MonitorSnapshot& s, Model& m) {
             s.settings.breakReminderMin = 45;
             s.settings.eyeBreakEnabled = true;
             s.settings.nudgeWindowEnabled = false;
             settings.setSettings(s.settings);
             m.openSettings();
             mainWindow->resize(560, 600);
         },
         [&] { scrollSettingsToEnd(mainWindow); }},
        {"settings-custom-min",
         [&](MonitorSnapshot& s, Model& m) {
             s.settings.coachingStyle = CoachingStyle::Custom;
             settings.setSettings(s.settings);
             m.openSettings();
             mainWindow->resize(560, 600);
         }},
        {"settings-myapp-min",
         [&](MonitorSnapshot& s, Model& m) {
             settings.setSettings(s.settings);
             settings.setUpdateHooks({std::string("0.7.0"), views::UpdateStatus::Idle});
             m.openSettings();
             settle(100);
             settings.showSection(views::SettingsModel::MyApp);
             mainWindow->resize(560, 600);
         }},
        {"settings-camera-min",
         [&](MonitorSnapshot& s, Model& m) {
             s.settings.cameraDeviceId = "/dev/video2";
             s.cameraName = "Logitech BRIO";
             settings.setSettings(s.settings);
             cameraData.setSettings(s.settings);
             m.openSettings();
             settle(100);
             settings.showSection(views::SettingsModel::Camera);
             mainWindow->resize(560, 600);
         }},
        {"settings-camera-min-end",
         [&](MonitorSnapshot& s, Model& m) {
             settings.setSettings(s.settings);
             cameraData.setSettings(s.settings);
             m.openSettings();
             settle(100);
             settings.showSection(views::SettingsModel::Camera);
             mainWindow->resize(560, 600);
         },
         [&] { scrollSettingsToEnd(mainWindow); }},
        {"settings-camera-file-autostart",
         [&](MonitorSnapshot& s, Model& m) {
             // A video file as the chosen camera, autostart on, a refused import.
             s.settings.cameraDeviceId = "file:/home/me/Videos/desk.mp4";
             s.cameraName = "desk.mp4";
             settings.setSettings(s.settings);
             cameraData.setSettings(s.settings);
             cameraData.setAutostart(true);
             m.openSettings();
             settle(100);
             settings.showSection(views::SettingsModel::Camera);
             settle(100);
             // The temporary directory starts empty and nothing writes missing.json, so the import
             // always fails.
             cameraData.importFrom(QUrl::fromLocalFile(config.path() + "/missing.json"));
             // Tall enough to show the data rows and the refused import's line.
             mainWindow->resize(900, 880);
         }},
        {"camera-not-found",
         [](MonitorSnapshot& s, Model&) {
             s.status = MonitorStatus::CameraDenied;
             s.problem =
                 MonitorProblem{ProblemSource::Camera, CameraProblem::NotFound, "no camera"};
         }},
        {"camera-busy",
         [](MonitorSnapshot& s, Model&) {
             s.status = MonitorStatus::CameraDenied;
             s.problem = MonitorProblem{ProblemSource::Camera, CameraProblem::Busy, "busy"};
         }},
        {"camera-permission",
         [](MonitorSnapshot& s, Model&) {
             s.status = MonitorStatus::CameraDenied;
             s.problem = MonitorProblem{ProblemSource::Camera, CameraProblem::Permission, "denied"};
         }},
        {"model-error",
         [](MonitorSnapshot& s, Model&) {
             s.status = MonitorStatus::ModelError;
             // A problem that comes from the models rather than the camera, with a message naming
             // the missing file.
             s.problem = MonitorProblem{ProblemSource::Models, CameraProblem::NotFound,
                                        "pose_landmark_full.tflite is missing"};
         }},
        {"not-a-video",
         [](MonitorSnapshot& s, Model&) {
             s.status = MonitorStatus::NotAVideo;
             s.problem = MonitorProblem{ProblemSource::Camera, CameraProblem::NotAVideo,
                                        "the file '/home/me/notes.txt' is not a video"};
         }},
        {"store-error",
         [](MonitorSnapshot&, Model& m) {
             // The loop's reset calls continueWithoutStore after every shot, so this problem does
             // not carry into the next one.
             m.setStoreProblem(
                 "store /home/me/.local/share/trellan/trellan.sqlite3: not a readable database "
                 "(file is not a database)");
         }},
        {"live-poor-skeleton",
         [&](MonitorSnapshot& s, Model&) {
             // A score of 32 with all three rows bad.
             s.reading = s.latestReading = reading(scene, 32, {false, false, false});
         }},
        {"notice-movement",
         [](MonitorSnapshot& s, Model&) {
             s.coach.notice = std::string(noticeText(Notice::MovementBreak));
         }},
        {"notice-eyes", [](MonitorSnapshot& s,
                           Model&) { s.coach.notice = std::string(noticeText(Notice::EyeBreak)); }},
        {"notice-blink",
         [](MonitorSnapshot& s, Model&) {
             s.coach.notice = std::string(noticeText(Notice::BlinkBreak));
         }},
        {"warning-over-dashboard",
         [&](MonitorSnapshot& s, Model& m) {
             openDashboardOnAMonth(s, m);
             s.coach.warningActive = true;
             s.coach.warningMessage = "A little closer than usual";
         }},
        {"confirmation-over-dashboard",
         [&](MonitorSnapshot& s, Model& m) {
             openDashboardOnAMonth(s, m);
             s.coach.celebrating = true;
         }},
        {"warning-over-settings",
         [&](MonitorSnapshot& s, Model& m) {
             settings.setSettings(s.settings);
             m.openSettings();
             s.coach.warningActive = true;
             s.coach.warningMessage = "Shoulders are creeping up";
         }},
        {"confirmation-over-settings",
         [&](MonitorSnapshot& s, Model& m) {
             settings.setSettings(s.settings);
             m.openSettings();
             s.coach.celebrating = true;
         }},
        {"warning-paused",
         [&](MonitorSnapshot& s, Model&) {
             s.active = false;
             s.reading = s.latestReading = reading(scene, 41, {false, false, true});
             s.coach.warningActive = true;
             s.coach.warningMessage = "A little closer than usual";
         }},
        {"reconnecting-over-dashboard",
         [&](MonitorSnapshot& s, Model& m) {
             openDashboardOnAMonth(s, m);
             s.cameraTrouble = true;
         }},
        {"import-notice",
         [](MonitorSnapshot&, Model& m) {
             m.setNotice("Restored your settings, baseline and 14 days of history from the import");
         }},
        {"import-notice-reconnecting-over-dashboard",
         [&](MonitorSnapshot& s, Model& m) {
             openDashboardOnAMonth(s, m);
             s.cameraTrouble = true;
             m.setNotice("Restored your settings, baseline and 14 days of history from the import");
         }},
        {"minimum-size", [&](MonitorSnapshot&, Model&) { mainWindow->resize(560, 600); }},
        {"maximised", [&](MonitorSnapshot&, Model&) { mainWindow->showMaximized(); },
         [&] {
             // The window manager takes its time.
             for (int i = 0; i < 30 && mainWindow->width() <= 900; ++i) settle(100);
             // Without one that maximises, the window takes the screen as a maximised one does.
             if (mainWindow->width() <= 900)
                 mainWindow->setGeometry(mainWindow->screen()->availableGeometry());
         }},
        {"no-frame-yet",
         [&](MonitorSnapshot& s, Model&) {
             // Makes the frame source return an empty CameraFrame until the loop clears the flag
             // after the picture is saved.
             noFrameYet = true;
             s.reading = s.latestReading = nullptr;
         }},
        {"calibration-not-visible",
         [](MonitorSnapshot& s, Model&) {
             s.calibration.phase = CapturePhase::Error;
             s.calibration.errorMsg =
                 std::string(captureErrorMessage(CalibrationFailure::NotVisible));
         }},
        {"calibration-not-facing",
         [](MonitorSnapshot& s, Model&) {
             s.calibration.phase = CapturePhase::Error;
             s.calibration.errorMsg =
                 std::string(captureErrorMessage(CalibrationFailure::NotFacing));
         }},
        {"calibration-view-baseline", [](MonitorSnapshot&, Model& m) { m.openCalibration(); }},
        {"calibration-view-slouch",
         [](MonitorSnapshot& s, Model& m) {
             s.calibration.slouchCaptured = true;
             m.openCalibration();
         }},
        {"dashboard-scrolled", openDashboardOnAMonth, scrollDashboardToEnd},
        {"dashboard-24h", dashboardOnRange(0), scrollDashboardToEnd},
        {"dashboard-30d", dashboardOnRange(2), scrollDashboardToEnd},
        {"dashboard-narrow",
         [&](MonitorSnapshot& s, Model& m) {
             openDashboardOnAMonth(s, m);
             mainWindow->resize(560, 900);
         }},
        // The pointer over the buttons, and one held down (released off it afterwards, so
        // it never clicks). The window is 900 x 640: the buttons' row ends 24 px from the
        // right and 28 px from the bottom.
        {"hover-settings-button",
         [&](MonitorSnapshot&, Model&) {
             // 900 − 24 − 58 − 10 − 29 = 779 and 640 − 57 = 583. The pause shot below uses x =
             // 847, so this point lies 68 px to its left, on the same row.
             pointer(mainWindow, QEvent::MouseMove, QPointF(900 - 24 - 58 - 10 - 29, 640 - 57));
         }},
        {"pressed-pause-button",
         [&](MonitorSnapshot&, Model&) {
             // 900 − 24 − 29 = 847. The button is pressed but not released here; the loop releases
             // it at (2, 2), away from the button.
             const QPointF at(900 - 24 - 29, 640 - 57);
             pointer(mainWindow, QEvent::MouseMove, at);
             pointer(mainWindow, QEvent::MouseButtonPress, at);
         }},
        {"hover-view-dashboard",
         [&](MonitorSnapshot&, Model&) {
             // A fixed point in the 900 × 640 layout, so it only hits the intended control at that
             // size.
             pointer(mainWindow, QEvent::MouseMove, QPointF(756, 264));
         }},
        {"hover-settings-segment", [&](MonitorSnapshot&, Model& m) { m.openSettings(); },
         [&] { pointer(mainWindow, QEvent::MouseMove, middleOf(mainWindow, "styleSegment2")); }},
        {"pressed-settings-slider",
         [&](MonitorSnapshot& s, Model& m) {
             s.settings.coachingStyle = CoachingStyle::Custom;
             settings.setSettings(s.settings);
             m.openSettings();
         },
         [&] {
             // The knob exists only for the custom style, which is why set switches to Custom
             // first.
             const QPointF at = middleOf(mainWindow, "sliderKnob");
             pointer(mainWindow, QEvent::MouseMove, at);
             pointer(mainWindow, QEvent::MouseButtonPress, at);
         }},
        {"settings-gentle",
         [&](MonitorSnapshot& s, Model& m) {
             s.settings = overlaySettings(s.settings, coachingStylePatch(CoachingStyle::Gentle));
             settings.setSettings(s.settings);
             m.openSettings();
         }},
    };

    mainWindow->show();
    settle(800);
    int failures = 0;
    for (const MainShot& state : mainStates) {
        // Every shot starts from the same running snapshot. set may change the snapshot and call
        // the model, and the model only gets the result afterwards.
        MonitorSnapshot snapshot = running(scene);
        state.set(snapshot, model);
        model.setSnapshot(std::make_shared<const MonitorSnapshot>(std::move(snapshot)));
        settle(900);
        // Anything that needs a page already on screen, such as a scroll position or an item
        // looked up by name, waits until after the first settle.
        if (state.then) {
            state.then();
            settle(300);
        }
        if (!save(mainWindow, QDir(out).filePath(QString("main-%1.png").arg(state.name)))) {
            ++failures;
        }
        // The next state starts from a clean slate, as after a restart.
        pointer(mainWindow, QEvent::MouseButtonRelease, QPointF(2, 2));
        pointer(mainWindow, QEvent::MouseMove, QPointF(2, 2));
        noFrameYet = false;
        mainWindow->showNormal();
        mainWindow->resize(900, 640);
        model.closePage();
        model.dismissBaselinePrompt();
        model.dismissNotice();
        model.continueWithoutStore();
        settings.setUpdateHooks({});
        // Goes back to a plain running snapshot and waits 100 ms so the next shot starts with the
        // page closed.
        model.setSnapshot(std::make_shared<const MonitorSnapshot>(running(scene)));
        settle(100);
    }

    // The update banner over the camera screen, through the four statuses and "Later".
    const auto useUpdates = [&](std::unique_ptr<views::UpdateModel> next) {
        // The window is pointed at the new model before the unique_ptr replaces the old one, so
        // QML is never left holding a destroyed model.
        mainWindow->setProperty("updates", QVariant::fromValue(next.get()));
        updates = std::move(next);
    };
    // These steps build on each other: each one starts from the update model and service state the
    // step before it left, so their order matters.
    const std::vector<std::pair<const char*, std::function<void()>>> updateStates = {
        {"update-available",
         [&] {
             useUpdates(newUpdates());
             updates->setOnboardingDone(true);
         }},
        {"update-downloading",
         [&] {
             updates->runUpdateAction();
             // 420,000 of a 1,000,000 total is a 0.42 share of the download.
             updateService.progress(update::Started{1'000'000});
             updateService.progress(update::Progress{420'000});
         }},
        {"update-ready", [&] { updateService.finish({}); }},
        {"update-ready-reconnecting", [] {}},
        {"update-later", [&] { updates->dismissBanner(); }},
        {"update-failed",
         [&] {
             // A new model is needed because the status never returns to idle within a model, so
             // the failure needs its own offer and action.
             useUpdates(newUpdates());
             updates->setOnboardingDone(true);
             updates->runUpdateAction();
             updateService.finish(unexpected("signature", "the signature does not verify"));
         }},
    };
    for (const auto& [name, step] : updateStates) {
        step();
        MonitorSnapshot snapshot = running(scene);
        // Only update-ready-reconnecting gets camera trouble. Every other state gets a plain
        // running snapshot.
        snapshot.cameraTrouble = std::string_view(name) == "update-ready-reconnecting";
        model.setSnapshot(std::make_shared<const MonitorSnapshot>(std::move(snapshot)));
        settle(900);
        if (!save(mainWindow, QDir(out).filePath(QString("main-%1.png").arg(name)))) ++failures;
    }
    useUpdates(newUpdates());
    model.setSnapshot(std::make_shared<const MonitorSnapshot>(running(scene)));

    // The first-run flow, at the size the window keeps until it is done: the window takes it
    // itself when onboarding is not done.
    {
        // The welcome's entrance as it plays, with motion.
        views::OnboardingModel animated([](MonitorCommand) {}, false);
        mainWindow->setProperty("onboarding", QVariant::fromValue(&animated));
        MonitorSnapshot snapshot = running(scene);
        snapshot.onboardingDone = false;
        snapshot.reading = snapshot.latestReading = nullptr;
        auto shared = std::make_shared<const MonitorSnapshot>(std::move(snapshot));
        animated.setSnapshot(shared);
        model.setSnapshot(shared);
        int at = 0;
        // The times add up from the start, so the waits are 250, 450, 700 and 1200 ms.
        for (const int ms : {250, 700, 1400, 2600}) {
            settle(ms - at);
            at = ms;
            if (!save(mainWindow,
                      QDir(out).filePath(QString("onboarding-welcome-%1ms.png").arg(ms))))
                ++failures;
        }
        // The main onboarding model goes back on the window, and a finished running snapshot takes
        // it out of the first-run flow.
        mainWindow->setProperty("onboarding", QVariant::fromValue(&onboarding));
        model.setSnapshot(std::make_shared<const MonitorSnapshot>(running(scene)));
        settle(300);
    }
    struct OnboardingShot {
        const char* name;
        std::function<void(MonitorSnapshot&)> set;  // what happens before the picture
    };
    // Each step takes the onboarding model on from where the last step left it. The scan step's
    // choose(2) picks Strict, which is the third coaching choice by coachingChoiceIndex.
    const std::vector<OnboardingShot> onboardingStates = {
        {"welcome", [](MonitorSnapshot&) {}},
        {"letter", [&](MonitorSnapshot&) { onboarding.advance(); }},
        {"how0", [&](MonitorSnapshot&) { onboarding.advance(); }},
        {"how1", [&](MonitorSnapshot&) { onboarding.advance(); }},
        {"coaching", [&](MonitorSnapshot&) { onboarding.advance(); }},
        {"scan",
         [&](MonitorSnapshot&) {
             onboarding.choose(2);
             onboarding.continueWithStyle();
         }},
        {"scan-countdown",
         [&](MonitorSnapshot& s) {
             // calibrate sends the onboarding calibration command, and the sink above keeps its
             // done callback for the "done" step.
             onboarding.calibrate();
             s.calibration.phase = CapturePhase::Countdown;
             s.calibration.count = 2;
         }},
        {"scan-saved", [](MonitorSnapshot& s) { s.calibration.phase = CapturePhase::Done; }},
        {"done",
         [&](MonitorSnapshot&) {
             // The callback is only there if calibrate sent the command, hence the check.
             if (captureOver) captureOver();
             settle(50);
         }},
    };
    for (const OnboardingShot& state : onboardingStates) {
        MonitorSnapshot snapshot = running(scene);
        // Every snapshot here leaves onboarding unfinished, even for "done"; it is the onboarding
        // model's own step that moves the screen on.
        snapshot.onboardingDone = false;
        snapshot.reading = snapshot.latestReading = nullptr;
        state.set(snapshot);
        auto shared = std::make_shared<const MonitorSnapshot>(std::move(snapshot));
        onboarding.setSnapshot(shared);
        model.setSnapshot(shared);
        settle(900);
        if (!save(mainWindow, QDir(out).filePath(QString("onboarding-%1.png").arg(state.name))))
            ++failures;
        // The coaching list as the keyboard leaves it: Shift+Tab from "Continue" to the
        // list, Down twice to "Strict", which scrolls into view with its ring.
        if (QString(state.name) == "coaching") {
            key(mainWindow, Qt::Key_Backtab, Qt::ShiftModifier);
            key(mainWindow, Qt::Key_Down);
            key(mainWindow, Qt::Key_Down);
            settle(400);
            if (!save(mainWindow, QDir(out).filePath("onboarding-coaching-keyboard.png")))
                ++failures;
            // Clears the focus rings and puts the choice back to Balanced so the keyboard pass
            // does not carry into the scan step's picture.
            pointerUsed();
            onboarding.choose(1);
            settle(100);
        }
        if (QString(state.name) == "letter") {
            // As the user scrolls: the letter stops scrolling itself.
            if (auto* autoScroll =
                    mainWindow->contentItem()->findChild<QObject*>("letterAutoScroll"))
                QMetaObject::invokeMethod(autoScroll, "userInput");
            scrollToEnd(named(mainWindow, "letterScroller"));
            settle(400);
            if (!save(mainWindow, QDir(out).filePath("onboarding-letter-signature.png")))
                ++failures;
        }
        if (QString(state.name) == "done") {
            // A further 4 s lets the done screen finish its animation before the second picture.
            settle(4000);
            if (!save(mainWindow, QDir(out).filePath("onboarding-done-settled.png"))) ++failures;
        }
        // The slides' clips play on: a second picture further into each.
        if (QString(state.name).startsWith("how")) {
            settle(1700);
            if (!save(mainWindow,
                      QDir(out).filePath(QString("onboarding-%1-later.png").arg(state.name))))
                ++failures;
        }
    }
    model.setSnapshot(std::make_shared<const MonitorSnapshot>(running(scene)));

    // The same states as on the Wayland desktop, but each picture is taken from the nudge window
    // alone instead of from the whole output.
    for (const NudgeShot& state : kNudgeStates) {
        model.setSnapshot(std::make_shared<const MonitorSnapshot>(behindNudge(scene, state)));
        nudge.setText("A little closer than usual");
        if (state.fixed) nudge.setFixed();
        nudgeWindow->show();
        // Switching from false to true starts the slide-in again each time, and afterMs is counted
        // from there.
        nudge.setEntering(false);
        nudge.setEntering(true);
        settle(state.afterMs);
        if (!save(nudgeWindow, QDir(out).filePath(QString("nudge-%1.png").arg(state.name)))) {
            ++failures;
        }
        nudge.setEntering(false);
        nudgeWindow->hide();
    }

    // Keyboard focus on the main window: rings and tips show once the keyboard moves.
    mainWindow->resize(900, 640);
    struct KeyShot {
        const char* name;
        std::function<void()> keys;
    };
    // The Tab counts follow the pages' focus order in the window's QML, so adding or moving a
    // control changes which one ends up focused.
    const std::vector<KeyShot> keyStates = {
        // Shift+Tab from the window wraps to the last control: the pause toggle.
        {"focus-pause", [&] { key(mainWindow, Qt::Key_Backtab, Qt::ShiftModifier); }},
        {"focus-card-menu",
         [&] {
             key(mainWindow, Qt::Key_Tab);
             key(mainWindow, Qt::Key_Return);
         }},
        {"focus-dashboard-range",
         [&] {
             model.openDashboard();
             settle(300);
             key(mainWindow, Qt::Key_Tab);
             key(mainWindow, Qt::Key_Right);
         }},
        {"focus-settings-style",
         [&] {
             model.openSettings();
             settle(300);
             for (int i = 0; i < 4; ++i) key(mainWindow, Qt::Key_Tab);
         }},
        // Further down the page: the focus scrolls the delivery choice into view.
        {"focus-settings-delivery",
         [&] {
             model.openSettings();
             settle(300);
             for (int i = 0; i < 9; ++i) key(mainWindow, Qt::Key_Tab);
         }},
        {"focus-settings-slider",
         [&] {
             // The custom style shows the slider, which the five Tabs then reach.
             MonitorSnapshot custom = running(scene);
             custom.settings.coachingStyle = CoachingStyle::Custom;
             settings.setSettings(custom.settings);
             model.openSettings();
             settle(300);
             for (int i = 0; i < 5; ++i) key(mainWindow, Qt::Key_Tab);
         }},
        {"focus-settings-camera-list",
         [&] {
             model.openSettings();
             settle(300);
             settings.showSection(views::SettingsModel::Camera);
             settle(100);
             for (int i = 0; i < 4; ++i) key(mainWindow, Qt::Key_Tab);
             key(mainWindow, Qt::Key_Down);
         }},
    };
    // Each shot resets the settings, dashboard and monitor to a plain running state, so the keys
    // always start from the same focus.
    for (const KeyShot& state : keyStates) {
        MonitorSnapshot snapshot = running(scene);
        settings.setSettings(snapshot.settings);
        dashboard.setSnapshot(std::make_shared<const MonitorSnapshot>(snapshot));
        model.setSnapshot(std::make_shared<const MonitorSnapshot>(std::move(snapshot)));
        settle(300);
        state.keys();
        settle(900);
        if (!save(mainWindow, QDir(out).filePath(QString("main-%1.png").arg(state.name))))
            ++failures;
        // Escape, closing the page and a pointer press together remove the focus and rings before
        // the next keyboard shot.
        key(mainWindow, Qt::Key_Escape);
        model.closePage();
        pointerUsed();
        settle(200);
    }
    // Exits with 1 if any picture failed to save, after trying all of them.
    return failures == 0 ? 0 : 1;
}
