/*
 * Drives UpdateController through a fake update service, a manual clock and scheduler, and
 * recording callbacks, then checks what the screens show. Harness wires the controller's callbacks
 * into counters and lists of restarts, opened pages, warnings, change notices and each new
 * progress figure. Tests advance the scheduler to fire checks. They then answer pending checks or
 * drive the newest install through the fake service, so answers arrive in whatever order a test
 * picks. bannerShows, updateRow and updateBanner turn the resulting state into what the main
 * screen and the settings row display.
 */
#include "views/rules/update_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/clock.h"
#include "monitor/manual_scheduler.h"
#include "scoped_time_zone.h"
#include "update/manifest.h"
#include "update/progress.h"
#include "update_fake_service.h"
#include "views/rules/main_screen_rules.h"
#include "views/rules/settings_rules.h"

namespace trellan::views {
namespace {

using testing::FakeUpdateService;
using trellan::testing::ScopedTimeZone;
using update::Finished;
using update::Progress;
using update::Started;

// One hour in milliseconds, the unit the scheduler and clock use.
constexpr double kHour = 3'600'000;
// The page the error action opens; one test passes a file address instead and expects nothing to
// be opened.
constexpr const char* kDownloadPage = "https://example.org/download";

// The controller is declared last, so it is built after the clock, scheduler, service and record
// lists its references and lambdas use, and destroyed before them.
struct Harness {
    // The braced list gives the controller, in this order: a restart hook, a page opener that
    // records the address and reports success, a warning sink, a change notice and the wall-clock
    // reader.
    explicit Harness(std::string downloadPage = kDownloadPage)
        : controller(service, scheduler, std::move(downloadPage),
                     {[this] { ++restarts; },
                      [this](std::string_view url) {
                          opened.emplace_back(url);
                          return true;
                      },
                      [this](std::string_view line) { warnings.emplace_back(line); },
                      [this] {
                          ++changes;
                          // Records updateProgress only when it differs from the last recorded
                          // figure, because the change notice fires on every state change, not
                          // only on progress.
                          if (progressShown.empty() ||
                              progressShown.back() != controller.state().updateProgress)
                              progressShown.push_back(controller.state().updateProgress);
                      },
                      [this] { return clock.wallClockMs(); }}) {}

    const UpdateState& state() const { return controller.state(); }
    std::optional<std::string> knownVersion() const {
        // No known update gives nullopt, which the cases compare against directly.
        if (!state().knownUpdate) return std::nullopt;
        return state().knownUpdate->version;
    }
    // Onboarding done and the first check answered with `version`.
    void knowing(const std::string& version) {
        // With onboarding done the controller sends its first check at once, so offer has a
        // pending check to answer.
        controller.setOnboardingDone(true);
        service.offer(version);
    }
    // An install of 0.7.0 under way.
    void downloading() {
        knowing("0.7.0");
        // Pressing the action on an idle known update starts the install, which gives
        // service.installs its first entry.
        controller.runUpdateAction();
    }

    ManualClock clock;
    ManualScheduler scheduler{clock};
    FakeUpdateService service{&clock};
    int restarts = 0;
    int changes = 0;
    std::vector<std::string> opened;
    std::vector<std::string> warnings;
    std::vector<int> progressShown;  // each new value of updateProgress, in order
    UpdateController controller;
};

// The banner as the main screen shows it over the running camera screen.
bool bannerShows(const UpdateState& s) {
    // The snapshot is fixed to a running camera with onboarding done and models ready, so only
    // knownUpdate and bannerDismissed decide the result.
    MonitorSnapshot snapshot;
    snapshot.status = MonitorStatus::Running;
    snapshot.onboardingDone = true;
    snapshot.modelsReady = true;
    MainScreenInputs in;
    in.updateKnown = s.knownUpdate.has_value();
    in.bannerDismissed = s.bannerDismissed;
    return mainLayers(snapshot, in).updateBanner;
}

TEST(UpdateController, ChecksOnceOnboardingIsDoneAndEverySixHours) {
    // 21,600,000 ms is six hours.
    EXPECT_EQ(updateCheckIntervalMs, 21'600'000);
    struct Case {
        const char* name;
        std::function<void(Harness&)> script;
        std::vector<double> checkTimes;
    };
    const std::vector<Case> cases = {
        {"done at start: now, then every six hours",
         [](Harness& h) {
             h.controller.setOnboardingDone(true);
             // Thirteen hours fire the checks at 0, 6 and 12 hours; the next one would be at 18.
             h.scheduler.advanceTo(13 * kHour);
         },
         {0, 6 * kHour, 12 * kHour}},
        {"never while onboarding runs",
         [](Harness& h) {
             h.controller.setOnboardingDone(false);
             h.scheduler.advanceTo(13 * kHour);
             // Repeating false after time has passed still starts nothing.
             h.controller.setOnboardingDone(false);
         },
         {}},
        {"the moment onboarding completes",
         [](Harness& h) {
             h.controller.setOnboardingDone(false);
             h.scheduler.advanceTo(kHour / 2);
             // The schedule counts from the moment onboarding completes, giving checks at 0.5, 6.5
             // and 12.5 hours.
             h.controller.setOnboardingDone(true);
             h.scheduler.advanceTo(13 * kHour);
         },
         {kHour / 2, kHour / 2 + 6 * kHour, kHour / 2 + 12 * kHour}},
        {"every snapshot repeats the condition without restarting the schedule",
         [](Harness& h) {
             // Calling setOnboardingDone(true) every minute for seven hours still gives checks
             // only at 0 and 6 hours, so repeated calls neither check again nor reset the
             // interval.
             for (int minute = 0; minute <= 7 * 60; ++minute) {
                 h.scheduler.advanceTo(minute * 60'000.0);
                 h.controller.setOnboardingDone(true);
             }
         },
         {0, 6 * kHour}},
        {"no checks after a successful install",
         [](Harness& h) {
             h.downloading();
             // A successful install stops the schedule: 25 hours pass with only the first check at
             // 0.
             h.service.finish({});
             h.scheduler.advanceTo(25 * kHour);
         },
         {0}},
        {"checks go on after a failed install",
         [](Harness& h) {
             h.downloading();
             // A failed install leaves the schedule running, so the six-hour check still fires.
             h.service.finish(unexpected("signature", "bad signature"));
             h.scheduler.advanceTo(7 * kHour);
         },
         {0, 6 * kHour}},
        {"checks go on during a download",
         [](Harness& h) {
             h.downloading();
             h.scheduler.advanceTo(7 * kHour);
         },
         {0, 6 * kHour}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.script(h);
        // checkTimes holds the monotonic time of each check call, as read from the harness clock.
        EXPECT_EQ(h.service.checkTimes, c.checkTimes);
    }
}

// What the endpoint answers, judged by the update core as the network service does, and what
// the screens then show.
TEST(UpdateController, CheckAnswersDecideTheKnownUpdate) {
    const std::string newer =
        R"({"version":"0.7.0","platforms":{"linux-x86_64":{"url":"https://example.org/a.tar.gz","signature":"c2ln"}}})";
    struct Case {
        const char* name;
        int status;
        std::string body;
        std::optional<std::string> known;
        bool warned;
    };
    // A leading v is ignored, so v0.6.0 equals the current version; 0.6.1-beta.1 counts as newer
    // than 0.6.0. A 204 and the same version give neither an update nor a warning. A missing
    // platform entry, an error status or a body that is not a manifest each log one warning.
    const std::vector<Case> cases = {
        {"a newer release", 200, newer, "0.7.0", false},
        {"204 No Content: no banner and no warning", 204, "", std::nullopt, false},
        {"the same version written with a leading v", 200,
         R"({"version":"v0.6.0","url":"https://example.org/a.tar.gz","signature":"c2ln"})",
         std::nullopt, false},
        {"a pre-release of the next patch is newer", 200,
         R"({"version":"0.6.1-beta.1","url":"https://example.org/a.tar.gz","signature":"c2ln"})",
         "0.6.1-beta.1", false},
        {"no entry for this platform", 200,
         R"({"version":"0.7.0","platforms":{"darwin-x86_64":{"url":"https://example.org/a","signature":"c2ln"}}})",
         std::nullopt, true},
        {"an error status", 500, "oops", std::nullopt, true},
        {"a body that is no manifest", 200, "<html>", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.controller.setOnboardingDone(true);
        // readCheckResponse judges the status and body against current version 0.6.0, and its
        // result answers the first pending check.
        h.service.answerCheck(update::readCheckResponse(c.status, c.body, "0.6.0"));
        EXPECT_EQ(h.knownVersion(), c.known);
        // The banner shows exactly when a version is known.
        EXPECT_EQ(bannerShows(h.state()), c.known.has_value());
        ASSERT_EQ(h.warnings.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            // rfind from position 0 only matches at the start, so this checks the warning's
            // prefix.
            EXPECT_EQ(h.warnings[0].rfind("Trellan: update check failed — ", 0), 0u);
        }
    }
}

// Offline is not "up to date": the settings row says the check failed and when the next one
// runs, which is the schedule's next check (counted from when the failed one started, not from
// when its answer came), until a check gets through.
TEST(UpdateController, AFailedCheckSaysWhenTheNextOneRuns) {
    // Formats the retry time in UTC, so the expected times do not depend on the machine's zone.
    const ScopedTimeZone utc("UTC");
    Harness h;
    // The wall clock reads 08:05 at the start.
    h.clock.stepWallClock(static_cast<std::int64_t>(8 * kHour + 5 * 60'000));
    const auto row = [&h] { return updateRow(updateHooks(h.state())); };
    EXPECT_EQ(row().line, "You're on the latest version");

    h.controller.setOnboardingDone(true);
    h.scheduler.advanceTo(kHour / 2);  // the request times out half an hour later
    h.service.answerCheck(unexpected("network", "host unreachable"));
    EXPECT_TRUE(h.state().checkFailed);
    // The failed check started at monotonic 0, with the wall clock at 08:05. The retry is six
    // hours after that start, 14:05, not six hours after the answer half an hour later.
    EXPECT_EQ(row().line, "Couldn't check for updates — trying again at 14:05");
    EXPECT_TRUE(row().warning);
    EXPECT_FALSE(row().hasButton);
    EXPECT_FALSE(bannerShows(h.state()));

    h.scheduler.advanceTo(6 * kHour);
    h.service.answerCheck(unexpected("network", "host unreachable"));
    // The 6-hour check failed too, so the next one is at 12 hours: 08:05 + 12 h = 20:05.
    EXPECT_EQ(row().line, "Couldn't check for updates — trying again at 20:05");

    h.scheduler.advanceTo(12 * kHour);
    // An answer that gets through clears checkFailed, even when it offers nothing.
    h.service.offerNothing();
    EXPECT_FALSE(h.state().checkFailed);
    EXPECT_EQ(row().line, "You're on the latest version");
    EXPECT_FALSE(row().warning);

    h.scheduler.advanceTo(18 * kHour);
    h.service.offer("0.7.0");
    EXPECT_EQ(row().line, "0.7.0 is available");
}

TEST(UpdateController, ALaterCheckReplacesTheKnownUpdate) {
    struct Case {
        const char* name;
        std::function<void(FakeUpdateService&)> second;
        std::optional<std::string> known;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"a newer release again", [](FakeUpdateService& s) { s.offer("0.8.0"); }, "0.8.0", {}},
        {"nothing any more", [](FakeUpdateService& s) { s.offerNothing(); }, std::nullopt, {}},
        {"a failure clears it",
         [](FakeUpdateService& s) { s.answerCheck(unexpected("network", "host not found")); },
         std::nullopt,
         {"Trellan: update check failed — host not found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.knowing("0.7.0");
        // knowing answered the first check with 0.7.0. One more interval fires the second check,
        // which each case answers.
        h.scheduler.advanceBy(updateCheckIntervalMs);
        c.second(h.service);
        EXPECT_EQ(h.knownVersion(), c.known);
        // The latest answer replaces the known update. A failure clears it as well and logs the
        // reason.
        EXPECT_EQ(h.warnings, c.warnings);
    }
}

TEST(UpdateController, AnOlderCheckAnsweringLateDoesNotOverwriteANewerAnswer) {
    Harness h;
    h.controller.setOnboardingDone(true);
    h.scheduler.advanceBy(updateCheckIntervalMs);  // a second check while the first hangs
    ASSERT_EQ(h.service.pendingChecks.size(), 2u);
    auto first = std::move(h.service.pendingChecks.front());
    h.service.pendingChecks.pop_front();
    h.service.offer("0.8.0");
    // The older check answers last with nothing, but the 0.8.0 found by the newer check must stay.
    first(std::optional<update::AvailableUpdate>{});
    EXPECT_EQ(h.knownVersion(), "0.8.0");
}

TEST(UpdateController, TheActionDependsOnTheStatus) {
    struct Expect {
        UpdateStatus status;
        int restarts;
        std::vector<std::string> opened;
        std::size_t installs;
    };
    struct Case {
        const char* name;
        std::function<void(Harness&)> setup;
        Expect expect;
    };
    const std::vector<Case> cases = {
        {"no known update: nothing",
         [](Harness& h) {
             h.controller.setOnboardingDone(true);
             h.service.offerNothing();
         },
         {UpdateStatus::Idle, 0, {}, 0}},
        {"idle: the download starts",
         [](Harness& h) { h.knowing("0.7.0"); },
         {UpdateStatus::Downloading, 0, {}, 1}},
        {"downloading: a second press is ignored",
         [](Harness& h) { h.downloading(); },
         {UpdateStatus::Downloading, 0, {}, 1}},
        {"ready: restart",
         [](Harness& h) {
             h.downloading();
             h.service.finish({});
         },
         {UpdateStatus::Ready, 1, {}, 1}},
        {"error: the download page, and the status stays",
         [](Harness& h) {
             h.downloading();
             h.service.finish(unexpected("signature", "bad signature"));
         },
         {UpdateStatus::Error, 0, {kDownloadPage}, 1}},
        {"an installation the package manager owns: the download page",
         [](Harness& h) {
             // canInstall then reports false, so the action opens the download page and installs
             // nothing.
             h.service.installable = false;
             h.knowing("0.7.0");
         },
         {UpdateStatus::Idle, 0, {kDownloadPage}, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        c.setup(h);
        // Each case sets up a state, presses the action once, then compares status, restarts,
        // opened pages and the install count.
        h.controller.runUpdateAction();
        EXPECT_EQ(h.state().updateStatus, c.expect.status);
        EXPECT_EQ(h.restarts, c.expect.restarts);
        EXPECT_EQ(h.opened, c.expect.opened);
        EXPECT_EQ(h.service.installs.size(), c.expect.installs);
    }
}

TEST(UpdateController, OpensOnlyAPermittedDownloadPage) {
    // With a file address as the download page, the action after a failed install opens nothing
    // and leaves the status at Error.
    Harness h("file:///tmp/download.html");
    h.downloading();
    h.service.finish(unexpected("install", "no room"));
    h.controller.runUpdateAction();
    EXPECT_TRUE(h.opened.empty());
    EXPECT_EQ(h.state().updateStatus, UpdateStatus::Error);
}

TEST(UpdateController, DownloadProgressReachesTheBanner) {
    struct Case {
        const char* name;
        std::vector<update::UpdateProgressEvent> events;
        std::vector<int> shown;  // from the 0 the download starts with
    };
    // Started carries the total size, or nullopt when it is unknown; each Progress carries the
    // bytes of one chunk.
    std::vector<update::UpdateProgressEvent> tenChunks{Started{1'000'000}};
    for (int i = 0; i < 10; ++i) tenChunks.push_back(Progress{100'000});
    tenChunks.push_back(Finished{});
    // With 1,000,000 bytes, each 100,000 chunk adds 10 points, but the last chunk shows 99, not
    // 100. With a total of 1000, chunks of 1 and 1 give 0.1% and 0.2%, both still 0. The next 8
    // bring 10 bytes, which is 1%, and the final 990 reach the end, shown as 99.
    const std::vector<Case> cases = {
        {"1,000,000 bytes in chunks of 100,000: never 100",
         tenChunks,
         {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 99}},
        {"no Content-Length: 0 until the end",
         {Started{std::nullopt}, Progress{5000}, Progress{5000}, Finished{}},
         {0}},
        {"chunks too small to move the figure tell nothing new",
         {Started{1000}, Progress{1}, Progress{1}, Progress{8}, Progress{990}, Finished{}},
         {0, 1, 99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.downloading();
        for (const auto& e : c.events) h.service.progress(e);
        // progressShown starts with the 0 the download begins with, then each new figure.
        EXPECT_EQ(h.progressShown, c.shown);
        EXPECT_EQ(updateBanner(h.state()).text,
                  "Downloading update… " + std::to_string(c.shown.back()) + "%");
        h.service.finish({});
        // Finishing replaces the percentage with the installed text.
        EXPECT_EQ(updateBanner(h.state()).text, "Update installed · restart to finish");
    }
}

TEST(UpdateController, InstallOutcomes) {
    struct Case {
        const char* name;
        Result<void> outcome;
        UpdateStatus status;
        bool installed;
        std::vector<std::string> warnings;
    };
    const std::vector<Case> cases = {
        {"installed", Result<void>{}, UpdateStatus::Ready, true, {}},
        {"a signature made with another key",
         unexpected("signature", "the signature was made with another key"),
         UpdateStatus::Error,
         false,
         {"Trellan: update install failed — the signature was made with another key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.downloading();
        // The install was asked for the known 0.7.0.
        EXPECT_EQ(h.service.installs.at(0).update.version, "0.7.0");
        h.service.finish(c.outcome);
        EXPECT_EQ(h.state().updateStatus, c.status);
        EXPECT_EQ(h.state().updateInstalled, c.installed);
        EXPECT_EQ(h.warnings, c.warnings);
        // The banner still shows after either outcome, so the known update outlives the install's
        // end.
        EXPECT_TRUE(bannerShows(h.state()));
    }
}

TEST(UpdateController, ACheckDuringTheDownloadLeavesTheInstallAlone) {
    Harness h;
    h.downloading();
    h.scheduler.advanceBy(updateCheckIntervalMs);
    // A check fires mid-download and fails.
    h.service.answerCheck(unexpected("network", "offline"));
    // The check cleared the known update; the install goes on with its own copy.
    EXPECT_EQ(h.knownVersion(), std::nullopt);
    EXPECT_EQ(h.state().updateStatus, UpdateStatus::Downloading);
    h.service.finish({});
    // What was installed waits for the restart, so the screens still offer it.
    EXPECT_EQ(h.knownVersion(), "0.7.0");
    EXPECT_EQ(updateRow(updateHooks(h.state())).button, "Restart now");
    // In the Ready status the action restarts.
    h.controller.runUpdateAction();
    EXPECT_EQ(h.restarts, 1);
}

TEST(UpdateController, AnAnswerArrivingAfterTheInstallKeepsTheRestartOffered) {
    Harness h;
    h.downloading();
    h.scheduler.advanceBy(updateCheckIntervalMs);
    h.service.finish({});
    // The second check was sent during the download but answered only after the install succeeded.
    // Its empty answer must not take away the installed 0.7.0.
    h.service.offerNothing();
    EXPECT_EQ(h.knownVersion(), "0.7.0");
    EXPECT_EQ(h.state().updateStatus, UpdateStatus::Ready);
}

TEST(UpdateController, LaterHidesTheBannerButNotTheSettingsRow) {
    Harness h;
    h.knowing("0.7.0");
    EXPECT_TRUE(bannerShows(h.state()));
    const int before = h.changes;
    h.controller.dismissBanner();
    h.controller.dismissBanner();
    // Two dismissals give a single change notice: Later on a banner already hidden changes
    // nothing.
    EXPECT_EQ(h.changes, before + 1);
    EXPECT_FALSE(bannerShows(h.state()));
    const UpdateRow row = updateRow(updateHooks(h.state()));
    EXPECT_EQ(row.line, "0.7.0 is available");
    EXPECT_EQ(row.button, "Update now");
    // The row's button still works, and a later check does not bring the banner back.
    h.controller.runUpdateAction();
    EXPECT_EQ(h.state().updateStatus, UpdateStatus::Downloading);
    h.scheduler.advanceBy(updateCheckIntervalMs);
    h.service.offer("0.8.0");
    // A later check that finds 0.8.0 still leaves the banner hidden.
    EXPECT_FALSE(bannerShows(h.state()));
}

TEST(UpdateController, AnswersAfterTheControllerIsGoneAreDropped) {
    // Kept on the heap so the controller can be destroyed while callbacks taken from its service
    // are still held.
    auto h = std::make_unique<Harness>();
    h->knowing("0.7.0");
    h->scheduler.advanceBy(updateCheckIntervalMs);
    h->controller.runUpdateAction();
    // The service outlives the screens here; its late callbacks must find nothing to touch.
    FakeUpdateService::CheckDone check = std::move(h->service.pendingChecks.front());
    FakeUpdateService::Install install = std::move(h->service.installs.back());
    // Destroys the controller along with the clock and service; only the moved-out callbacks
    // remain.
    h.reset();
    // There are no expectations: the test passes when these calls return.
    check(std::optional<update::AvailableUpdate>{});
    install.progress(Started{10});
    install.progress(Progress{5});
    install.done({});
}

TEST(UpdateBanner, EachStatusHasItsMarkTextAndButtons) {
    struct Case {
        const char* name;
        std::optional<std::string> known;
        UpdateStatus status;
        int progress;
        // The first flag is set only while downloading; the last is set only when a button label
        // is shown.
        UpdateBannerView view;
    };
    const std::vector<Case> cases = {
        {"idle",
         "0.7.0",
         UpdateStatus::Idle,
         0,
         {false, "Update available · 0.7.0", "Update", true}},
        {"downloading",
         "0.7.0",
         UpdateStatus::Downloading,
         42,
         {true, "Downloading update… 42%", "", false}},
        {"ready",
         "0.7.0",
         UpdateStatus::Ready,
         99,
         {false, "Update installed · restart to finish", "Restart", true}},
        {"error",
         "0.7.0",
         UpdateStatus::Error,
         30,
         {false, "Update failed — download it instead", "Download", true}},
        {"no known update: nothing", std::nullopt, UpdateStatus::Idle, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateState s;
        // release fills a known update for that version with current version 0.6.0.
        if (c.known) s.knownUpdate = testing::release(*c.known);
        s.updateStatus = c.status;
        s.updateProgress = c.progress;
        EXPECT_EQ(updateBanner(s), c.view);
    }
}

TEST(UpdateBanner, ShowsOnlyOverTheCameraScreenWithNothingInTheWay) {
    struct Case {
        const char* name;
        std::function<void(MonitorSnapshot&, MainScreenInputs&)> set;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"an update known on the camera screen", [](MonitorSnapshot&, MainScreenInputs&) {}, true},
        {"no update known", [](MonitorSnapshot&, MainScreenInputs& in) { in.updateKnown = false; },
         false},
        {"dismissed with Later",
         [](MonitorSnapshot&, MainScreenInputs& in) { in.bannerDismissed = true; }, false},
        {"the settings page is open",
         [](MonitorSnapshot&, MainScreenInputs& in) { in.page = Page::Settings; }, false},
        {"the dashboard is open",
         [](MonitorSnapshot&, MainScreenInputs& in) { in.page = Page::Dashboard; }, false},
        {"onboarding is not complete",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.onboardingDone = false; }, false},
        {"the camera is reconnecting",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.cameraTrouble = true; }, false},
        {"the camera is starting",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.status = MonitorStatus::RequestingCamera; },
         false},
        {"a camera error",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.status = MonitorStatus::CameraDenied; },
         false},
        {"paused: the banner stays",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.active = false; }, true},
        {"the models still load",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.modelsReady = false; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base case is a running camera with onboarding done, models ready, monitoring active
        // and an update known, where the banner shows. Each case changes one input: a pause or
        // models still loading keep the banner, while another page, unfinished onboarding, camera
        // trouble or a non-running status hide it.
        MonitorSnapshot s;
        s.status = MonitorStatus::Running;
        s.onboardingDone = true;
        s.modelsReady = true;
        s.active = true;
        MainScreenInputs in;
        in.updateKnown = true;
        c.set(s, in);
        EXPECT_EQ(mainLayers(s, in).updateBanner, c.shown);
    }
}

}  // namespace
}  // namespace trellan::views
