// A process killed while it writes never leaves a half-written record: a writer is killed
// with SIGKILL at random moments, and after each kill every record loads and the day's
// totals hold every second the writer reported as written.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "base/json_text.h"
#include "store/history.h"
#include "store/onboarding.h"
#include "store/settings.h"
#include "store_test_support.h"

extern char** environ;

namespace trellan {
namespace {

// Bounds of the campaign: enough kills to land inside many transactions, within a time
// that keeps the suite quick under sanitizers too.
constexpr int kMaxKills = 300;
constexpr auto kTimeBudget = std::chrono::seconds(20);
constexpr int kMinKills = 20;
constexpr const char* kToday = "2024-06-01";

struct Writer {
    pid_t pid = -1;
    int out = -1;  // read end of its standard output
};

Writer spawnWriter(const std::filesystem::path& file) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string path = TRELLAN_STORE_WRITER;
    const std::string arg = file.string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(arg.c_str()), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return {};
    }
    return {pid, fds[0]};
}

// Reads the writer's lines until `lines` more have arrived (or it ends); returns the last
// complete number it printed so far.
struct Reader {
    std::string pending;
    unsigned long long lastReported = 0;
    bool ended = false;

    void readLines(int fd, int lines) {
        char buf[4096];
        while (lines > 0 && !ended) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) {
                ended = true;
                break;
            }
            pending.append(buf, static_cast<std::size_t>(n));
            std::size_t nl = 0;
            while ((nl = pending.find('\n')) != std::string::npos) {
                lastReported = std::stoull(pending.substr(0, nl));
                pending.erase(0, nl + 1);
                --lines;
            }
        }
    }
};

std::string seedDay(int day) {
    char key[16];
    std::snprintf(key, sizeof key, "2024-05-%02d", day);
    return key;
}

TEST(StoreKill, EveryRecordLoadsAfterAWriterIsKilledAtRandomMoments) {
    test::TempDir dir;
    const auto file = dir / "trellan.sqlite3";
    {
        // 29 earlier days, so every write carries a full 30-day history.
        auto store = SqliteStore::open(file);
        ASSERT_TRUE(store.has_value()) << store.error().message;
        ActivityHistory seeded;
        for (int d = 1; d <= 29; ++d) seeded[seedDay(d)] = emptyDayActivity();
        ASSERT_TRUE(saveHistory(**store, seeded, kToday));
    }
    Settings paused = defaultSettings();
    paused.paused = true;
    const std::string settingsTexts[] = {storedSettingsText(defaultSettings()),
                                         storedSettingsText(paused)};

    std::mt19937 rng(20240601);
    std::uniform_int_distribution<int> linesBeforeKill(1, 40);
    std::uniform_int_distribution<int> extraMicroseconds(0, 1500);
    const auto start = std::chrono::steady_clock::now();
    double secondsBefore = 0;
    int kills = 0;
    // At least kMinKills whatever the machine's load (a slow, busy machine takes longer rather
    // than testing less), then more while the time budget lasts.
    while (kills < kMinKills ||
           (kills < kMaxKills && std::chrono::steady_clock::now() - start < kTimeBudget)) {
        const Writer w = spawnWriter(file);
        ASSERT_GT(w.pid, 0) << "cannot start " << TRELLAN_STORE_WRITER;
        Reader reader;
        reader.readLines(w.out, linesBeforeKill(rng));
        // Lands the kill anywhere in the writer's loop, inside a transaction or between two.
        std::this_thread::sleep_for(std::chrono::microseconds(extraMicroseconds(rng)));
        kill(w.pid, SIGKILL);
        reader.readLines(w.out, std::numeric_limits<int>::max());
        close(w.out);
        int status = 0;
        waitpid(w.pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself, status " << status;
        ++kills;
        SCOPED_TRACE("kill " + std::to_string(kills));

        auto store = SqliteStore::open(file, StoreAccess::ReadOnly);
        ASSERT_TRUE(store.has_value()) << store.error().message;
        const auto records = (*store)->entries();
        ASSERT_TRUE(records.has_value()) << records.error().message;
        for (const auto& r : *records) {
            if (r.key == kOnboardingKey) {
                EXPECT_EQ(r.text, "done");
                continue;
            }
            EXPECT_TRUE(parseJson(r.text).has_value()) << r.key << " does not parse";
        }
        const auto settingsText = (*store)->get(kSettingsKey);
        if (settingsText) {
            EXPECT_TRUE(*settingsText == settingsTexts[0] || *settingsText == settingsTexts[1])
                << *settingsText;
        }
        const auto historyText = (*store)->get(kHistoryKey);
        ASSERT_TRUE(historyText.has_value());
        const auto raw = parseJson(*historyText);
        ASSERT_TRUE(raw.has_value());
        const ActivityHistory history = loadHistory(**store);
        ASSERT_EQ(history.size(), raw->size()) << "a stored day did not load";
        ASSERT_EQ(history.size(), 30u);
        const DayActivity& today = history.at(kToday);
        const double seconds = today.goodSeconds + today.poorSeconds;
        // Every reported write is there; at most one more committed before its report.
        EXPECT_GE(seconds, secondsBefore + static_cast<double>(reader.lastReported));
        EXPECT_LE(seconds, secondsBefore + static_cast<double>(reader.lastReported) + 1);
        EXPECT_EQ(today.scoreCount, seconds);
        EXPECT_EQ(today.componentBadSeconds[Metric::Slouch], today.poorSeconds);
        EXPECT_EQ(today.rowBadSeconds.head, today.poorSeconds);
        secondsBefore = seconds;
        if (HasFailure()) break;
    }
    EXPECT_GE(kills, kMinKills);
    RecordProperty("kills", kills);
    RecordProperty("seconds_recorded", static_cast<int>(secondsBefore));
}

}  // namespace
}  // namespace trellan
