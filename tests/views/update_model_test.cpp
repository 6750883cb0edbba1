#include "views/models/update_model.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <memory>
#include <vector>

#include "monitor/clock.h"
#include "monitor/manual_scheduler.h"
#include "update_fake_service.h"
#include "views/models/monitor_model.h"
#include "views/models/settings_model.h"

namespace trellan::views {
namespace {

using testing::FakeUpdateService;

// Console lines written through Qt's logging while it lives.
class CapturedWarnings {
public:
    CapturedWarnings() {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtWarningMsg && s_lines) s_lines->append(text);
            });
    }
    ~CapturedWarnings() {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    const QStringList& lines() const { return m_lines; }

private:
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

struct Screens {
    Screens() {
        auto snapshot = std::make_shared<MonitorSnapshot>();
        snapshot->status = MonitorStatus::Running;
        snapshot->onboardingDone = true;
        snapshot->modelsReady = true;
        monitor.setSnapshot(snapshot);
        connectUpdateScreens(updates, monitor, settings);
    }

    ManualClock clock;
    ManualScheduler scheduler{clock};
    FakeUpdateService service{&clock};
    int restarts = 0;
    std::vector<QString> opened;
    UpdateModel updates{service, scheduler, [this] { ++restarts; },
                        [this](const QString& url) {
                            opened.push_back(url);
                            return true;
                        },
                        "https://example.org/download"};
    MonitorModel monitor{[](MonitorCommand) {}, [] { return CameraFrame{}; }};
    SettingsModel settings{
        [](MonitorCommand) {},
        [](const QString&, std::function<void(bool)> done) { done(true); },
        {"https://example.org/privacy", "https://example.org/terms", "mailto:a@b.c"},
        "0.6.0",
        [] { return std::int64_t{1'700'000'000'000}; }};
};

TEST(UpdateModel, ShowsEachStatusAndNotifiesOnlyOnChange) {
    Screens s;
    QSignalSpy changed(&s.updates, &UpdateModel::changed);
    s.updates.setOnboardingDone(true);
    s.service.offerNothing();
    EXPECT_EQ(changed.count(), 0);  // nothing known before, nothing known now
    EXPECT_FALSE(s.updates.known());

    struct Step {
        const char* name;
        std::function<void()> act;
        QString status, text, button;
        bool spinner, later;
        int progress;
    };
    const std::vector<Step> steps = {
        {"a release found",
         [&] {
             s.scheduler.advanceBy(updateCheckIntervalMs);
             s.service.offer("0.7.0");
         },
         "idle", "Update available · 0.7.0", "Update", false, true, 0},
        {"download started", [&] { s.updates.runUpdateAction(); }, "downloading",
         "Downloading update… 0%", "", true, false, 0},
        {"a third arrived",
         [&] {
             s.service.progress(update::Started{300});
             s.service.progress(update::Progress{100});
         },
         "downloading", "Downloading update… 33%", "", true, false, 33},
        {"installed", [&] { s.service.finish({}); }, "ready",
         "Update installed · restart to finish", "Restart", false, true, 33},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        changed.clear();
        step.act();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(s.updates.known());
        EXPECT_EQ(s.updates.version(), "0.7.0");
        EXPECT_EQ(s.updates.status(), step.status);
        EXPECT_EQ(s.updates.bannerText(), step.text);
        EXPECT_EQ(s.updates.mainButton(), step.button);
        EXPECT_EQ(s.updates.spinner(), step.spinner);
        EXPECT_EQ(s.updates.later(), step.later);
        EXPECT_EQ(s.updates.progress(), step.progress);
    }
    s.updates.runUpdateAction();
    EXPECT_EQ(s.restarts, 1);
}

TEST(UpdateModel, WarnsOnTheConsole) {
    CapturedWarnings warnings;
    Screens s;
    s.updates.setOnboardingDone(true);
    s.service.answerCheck(unexpected("network", "Host trellan.invalid not found"));
    s.scheduler.advanceBy(updateCheckIntervalMs);
    s.service.offer("0.7.0");
    s.updates.runUpdateAction();
    s.service.finish(unexpected("signature", "the signature does not verify"));
    EXPECT_EQ(warnings.lines(),
              (QStringList{"Trellan: update check failed — Host trellan.invalid not found",
                           "Trellan: update install failed — the signature does not verify"}));
    s.updates.runUpdateAction();
    EXPECT_EQ(s.opened, std::vector<QString>{"https://example.org/download"});
}

TEST(UpdateModel, FeedsTheBannerAndTheSettingsRow) {
    Screens s;
    EXPECT_FALSE(s.monitor.showUpdateBanner());
    EXPECT_EQ(s.settings.updateLine(), "You're on the latest version");
    EXPECT_FALSE(s.settings.updateHasButton());

    s.updates.setOnboardingDone(true);
    s.service.offer("0.7.0");
    EXPECT_TRUE(s.monitor.showUpdateBanner());
    EXPECT_EQ(s.settings.updateLine(), "0.7.0 is available");
    EXPECT_EQ(s.settings.updateButton(), "Update now");

    // "Later" hides the banner only.
    s.updates.dismissBanner();
    EXPECT_FALSE(s.monitor.showUpdateBanner());
    EXPECT_TRUE(s.settings.updateHasButton());

    // The settings row's button runs the same action.
    s.settings.runUpdateAction();
    ASSERT_EQ(s.service.installs.size(), 1u);
    EXPECT_EQ(s.settings.updateLine(), "Downloading 0.7.0…");
    EXPECT_FALSE(s.settings.updateButtonEnabled());
    s.settings.runUpdateAction();  // disabled while downloading
    EXPECT_EQ(s.service.installs.size(), 1u);
    s.service.finish({});
    EXPECT_EQ(s.settings.updateButton(), "Restart now");
    s.settings.runUpdateAction();
    EXPECT_EQ(s.restarts, 1);
}

// The wall clock comes from the model itself: a failed check reaches the settings row with
// the time of the next one, and a later answer takes it away again.
TEST(UpdateModel, AFailedCheckTellsTheSettingsRowWhenTheNextOneRuns) {
    Screens s;
    s.updates.setOnboardingDone(true);
    s.service.answerCheck(unexpected("network", "Host trellan.invalid not found"));
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Couldn't check for updates — trying again at \\d\\d:\\d\\d$"))
                    .match(s.settings.updateLine())
                    .hasMatch())
        << s.settings.updateLine().toStdString();
    EXPECT_FALSE(s.settings.updateHasButton());
    s.scheduler.advanceBy(updateCheckIntervalMs);
    s.service.offerNothing();
    EXPECT_EQ(s.settings.updateLine(), "You're on the latest version");
}

TEST(UpdateModel, ChecksOnQtTimersWithoutAScheduler) {
    // The program's own model: the first check runs at once, from the event loop's timers.
    FakeUpdateService service;
    UpdateModel updates(
        service, [] {}, [](const QString&) { return true; }, "https://example.org/download");
    updates.setOnboardingDone(true);
    ASSERT_EQ(service.pendingChecks.size(), 1u);
    service.offer("0.7.0");
    EXPECT_EQ(updates.version(), "0.7.0");
    updates.setOnboardingDone(true);
    EXPECT_TRUE(service.pendingChecks.empty());
}

}  // namespace
}  // namespace trellan::views
