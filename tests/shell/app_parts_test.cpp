// The desktop program's parts that run without windows: the status probe, the snapshot hub,
// the quit signals and the end of a run that imports and starts again.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include "shell/import_relaunch.h"
#include "shell/quit_signals.h"
#include "shell/single_instance.h"
#include "shell/snapshot_hub.h"
#include "shell/status_probe.h"
#include "spin_until.h"
#include "store/import_marker.h"

namespace trellan::shell {
namespace {

// Each test gets its own QCoreApplication so that the Qt objects under test have an application
// instance. argc, name and argv are declared before app, so they are built first and outlive it,
// as QCoreApplication needs its argc and argv to stay valid.
class AppParts : public ::testing::Test {
protected:
    int argc = 1;
    char name[16] = "app_parts_test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

// If the bytes are not a JSON object, fromJson gives a null document whose object() is empty. A
// malformed answer then shows up as failed field checks rather than a crash.
QJsonObject parsed(const QByteArray& json) {
    return QJsonDocument::fromJson(json).object();
}

TEST_F(AppParts, TheStatusNamesWhatTheProgramShows) {
    MonitorSnapshot running;
    running.status = MonitorStatus::Running;
    running.cameraName = "Demo video";
    running.active = false;
    MonitorSnapshot failed;
    failed.status = MonitorStatus::NotAVideo;
    struct Case {
        const char* name;
        StatusView view;
        QJsonObject expected;  // the fields checked
    };
    // Each expected object lists only the fields that case checks. The fourth case fills two more
    // trailing positions of StatusView so that it can set "myapp" as the settings page. The last
    // case has no snapshot at all.
    const Case cases[] = {
        {"paused on the dashboard",
         {&running, views::Page::Dashboard, std::nullopt, true, {}},
         {{"monitor", "running"},
          {"camera", "Demo video"},
          {"active", false},
          {"page", "dashboard"},
          {"onboarding", "done"},
          {"window", "shown"},
          {"error", ""}}},
        {"in the first-run flow, hidden",
         {&running, views::Page::None, views::OnboardingStep::Coaching, false, {}},
         {{"page", "none"}, {"onboarding", "coaching"}, {"window", "hidden"}}},
        {"an error screen",
         {&failed, views::Page::Settings, std::nullopt, true, QStringLiteral("Not a video")},
         {{"monitor", "not-a-video"}, {"page", "settings"}, {"error", "Not a video"}}},
        {"the settings on My App",
         {&running, views::Page::Settings, std::nullopt, true, {}, {}, QStringLiteral("myapp")},
         {{"page", "settings"}, {"settingsPage", "myapp"}}},
        {"before the first snapshot",
         {nullptr, views::Page::None, std::nullopt, false, {}},
         {{"page", "none"}, {"window", "hidden"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray json = statusJson(c.view);
        // The one-line check runs on the raw bytes before parsing, so it fails even when the JSON
        // itself is valid.
        EXPECT_FALSE(json.contains('\n'));  // one line
        const QJsonObject got = parsed(json);
        // QJsonObject::value gives an undefined value for a missing key, so an absent field fails
        // against its expected value. The key is printed with each failure.
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(got.value(it.key()), it.value()) << it.key().toStdString();
        // Checked in every case, even where the expected object leaves "monitor" out: the key
        // appears exactly when a snapshot is given. For "before the first snapshot" the snapshot
        // is null, so "monitor" must be absent.
        EXPECT_EQ(got.contains("monitor"), c.view.snapshot != nullptr);
    }
}

TEST_F(AppParts, ALaterLaunchReadsTheRunningProgramsStatus) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each call builds a fresh SingleInstance on a worker thread, acting as a second launch for
    // the same folder. The folder path is copied into the task, so the worker never touches dir.
    const auto ask = [&dir] {
        return std::async(std::launch::async, [path = dir.path()] {
            return SingleInstance(path).askRunningForStatus();
        });
    };
    // Nobody runs for the folder yet.
    EXPECT_EQ(ask().get(), std::nullopt);

    SingleInstance running(dir.path());
    ASSERT_TRUE(running.listen());
    running.setStatus([] { return QByteArray(R"({"monitor":"running"})"); });
    int shows = 0;
    QObject::connect(&running, &SingleInstance::showRequested, [&shows] { ++shows; });
    auto answer = ask();
    // The future is polled with a zero wait instead of calling get(). This keeps the main thread,
    // which owns the listening instance, from ever blocking inside the wait.
    ASSERT_TRUE(spinUntil([&answer] {
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(answer.get(), QByteArray(R"({"monitor":"running"})"));
    // The show counter stays at zero, which proves that a status query does not raise
    // showRequested.
    EXPECT_EQ(shows, 0);  // asking is not showing
}

TEST_F(AppParts, ALaterLaunchHandsItsCameraToTheRunningProgramByteForByte) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SingleInstance running(dir.path());
    ASSERT_TRUE(running.listen());
    QStringList cameras;
    int shows = 0;
    QObject::connect(&running, &SingleInstance::cameraRequested,
                     [&cameras](const QString& camera) { cameras << camera; });
    QObject::connect(&running, &SingleInstance::showRequested, [&shows] { ++shows; });
    // The third name is 4006 characters long: "file:/" is 6, plus 4000 copies of 'd'. It checks
    // that a long request arrives intact, next to a path with spaces, a newline, '%' and a
    // non-ASCII letter.
    const QStringList asked = {
        QStringLiteral("demo"),
        // A path may hold spaces, a newline and any other byte but NUL.
        QStringLiteral("file:/home/me/My Videos/desk\nclip %41 é.mp4"),
        QStringLiteral("file:/") + QString(4000, QLatin1Char('d')),
    };
    for (const QString& camera : asked) {
        auto sent = std::async(std::launch::async, [path = dir.path(), camera] {
            return SingleInstance(path).askRunningToUseCamera(camera);
        });
        // Each round waits for all three effects together: the sender has returned, the camera has
        // arrived, and a show request came with it.
        ASSERT_TRUE(spinUntil([&] {
            return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                   !cameras.isEmpty() && shows >= 1;
        }));
        EXPECT_TRUE(sent.get());
        // Exactly one camera must arrive per request. takeFirst empties the list and shows is
        // reset, so the next round waits for its own delivery.
        ASSERT_EQ(cameras.size(), 1);
        EXPECT_EQ(cameras.takeFirst(), camera);
        shows = 0;
    }
    // Nobody runs for another folder: the launch goes on itself.
    QTemporaryDir other;
    EXPECT_FALSE(SingleInstance(other.path()).askRunningToUseCamera(QStringLiteral("demo")));
}

TEST_F(AppParts, EverySnapshotReachesEverySubscriberOnceInOrderOnTheHubsThread) {
    SnapshotHub hub;
    // Each entry pairs the subscriber number with the cameraName that its snapshot carried as a
    // mark.
    std::vector<std::pair<int, std::string>> seen;  // subscriber, snapshot's mark
    const auto mainThread = std::this_thread::get_id();
    bool offThread = false;
    for (int subscriber : {1, 2}) {
        // The subscriber number is captured by value, because the loop variable is gone once the
        // loop ends. offThread records any delivery that runs away from the thread the hub was
        // built on.
        hub.subscribe([&, subscriber](const std::shared_ptr<const MonitorSnapshot>& s) {
            if (std::this_thread::get_id() != mainThread) offThread = true;
            seen.emplace_back(subscriber, s->cameraName);
        });
    }
    // Publishing happens from a second thread. After join, every publish call has returned, but
    // the deliveries still have to be picked up on the main thread.
    std::thread monitor([&hub] {
        for (const char* mark : {"1", "2", "3"}) {
            auto s = std::make_shared<MonitorSnapshot>();
            s->cameraName = mark;
            hub.publish(std::move(s));
        }
        hub.publish(nullptr);  // nothing to deliver
    });
    monitor.join();
    ASSERT_TRUE(spinUntil([&seen] { return seen.size() >= 6; }));
    // One more pass of events after six deliveries, so that any seventh delivery would show as an
    // extra entry and fail the comparison.
    QCoreApplication::processEvents();
    // For each snapshot, in publish order, every subscriber gets it in subscription order: 3
    // snapshots times 2 subscribers gives 6 entries.
    const std::vector<std::pair<int, std::string>> expected = {{1, "1"}, {2, "1"}, {1, "2"},
                                                               {2, "2"}, {1, "3"}, {2, "3"}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(offThread);
    ASSERT_TRUE(hub.latest());
    // latest() is still "3" after the nullptr publish, so a null publish does not replace the last
    // snapshot.
    EXPECT_EQ(hub.latest()->cameraName, "3");
}

TEST_F(AppParts, SigtermAndSigintAskTheLoopToQuit) {
    QuitSignals quitSignals;
    int asked = 0;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, [&asked] { ++asked; });
    for (int signal : {SIGTERM, SIGINT}) {
        const int before = asked;
        // raise sends the signal to this very process. If QuitSignals had not taken over SIGTERM
        // and SIGINT, their default action would end the whole test run. Each signal must raise
        // the count above its value just before that signal.
        std::raise(signal);
        ASSERT_TRUE(spinUntil([&] { return asked > before; }));
    }
}

TEST_F(AppParts, AnImportIsWrittenAndTheProgramStartsAgainWithItsWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path store = dir.filePath("trellan.sqlite3").toStdString();
    {
        auto s = SqliteStore::open(store);
        ASSERT_TRUE(s);
        ASSERT_TRUE(
            (*s)->setAll(std::vector<StoredRecord>{{"kept", "1"}, {"tr_settings_v3", "{}"}}));
    }
    // The "program" writes the arguments it was started with.
    const QString out = dir.filePath("arguments");
    // /bin/sh -c runs the script with "sh" as $0, so $@ holds just "--camera=demo" and "--hidden".
    // printf writes each on its own line into the out file.
    Relaunch relaunch{
        QStringLiteral("/bin/sh"),
        {"-c", "printf '%s\\n' \"$@\" > '" + out + "'", "sh", "--camera=demo", "--hidden"}};
    ImportThenRelaunch ending(store, relaunch);
    ending.importRecords({{"tr_settings_v3", R"({"paused":true})"}, {"new", "2"}});
    EXPECT_TRUE(ending.restart().requested());
    bool released = false;
    // In the restart case, finish calls the release callback before it returns, so released is
    // already true on the next line.
    ending.finish([&released] { released = true; });
    EXPECT_TRUE(released);

    auto s = SqliteStore::open(store);
    ASSERT_TRUE(s);
    auto entries = (*s)->entries();
    ASSERT_TRUE(entries);
    std::map<std::string, std::string> records;
    for (const StoredRecord& r : *entries) records[r.key] = r.text;
    // The next start is told what came back.
    ASSERT_TRUE(records.count(kImportMarkerKey));
    records.erase(kImportMarkerKey);
    // "kept" survives and "tr_settings_v3" is overwritten, so the import merges into the existing
    // records rather than replacing them all.
    const std::map<std::string, std::string> expected = {
        {"kept", "1"}, {"new", "2"}, {"tr_settings_v3", R"({"paused":true})"}};
    EXPECT_EQ(records, expected);
    auto again = SqliteStore::open(store);
    ASSERT_TRUE(again);
    const auto told = takeImportSummary(**again);
    ASSERT_TRUE(told);
    // settings is reported as set; the imported records included "tr_settings_v3".
    EXPECT_TRUE(told->settings);
    // Started without --hidden: the imported records are shown with the window.
    ASSERT_TRUE(spinUntil([&out] { return QFile(out).size() > 0; }));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Only "--camera=demo" arrives, so the relaunch dropped "--hidden" from the arguments it was
    // given.
    EXPECT_EQ(file.readAll(), QByteArray("--camera=demo\n"));
}

TEST_F(AppParts, ARunThatEndsWithoutARestartStartsNothing) {
    QTemporaryDir dir;
    Relaunch relaunch{QStringLiteral("/bin/sh"), {"-c", "touch '" + dir.filePath("started") + "'"}};
    ImportThenRelaunch ending(dir.filePath("trellan.sqlite3").toStdString(), relaunch);
    bool released = false;
    ending.finish([&released] { released = true; });
    // With no records imported and no restart requested, finish neither calls the callback nor
    // starts the program. A started program would have created the "started" file.
    EXPECT_FALSE(released);
    EXPECT_FALSE(QFile::exists(dir.filePath("started")));
}

}  // namespace
}  // namespace trellan::shell
