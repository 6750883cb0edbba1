// Several processes on one store at once: read-modify-writes and settings changes from
// concurrent command lines never lose each other's changes, and only one recorder at a time
// holds a store. The writers are real processes with their own connections.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "store/key_value_store.h"
#include "store/recorder_lock.h"
#include "store/settings.h"
#include "store_test_support.h"

namespace trellan {
namespace {

using test::TempDir;

// A running store_update_writer: its standard input is a pipe the test holds, its standard
// output a pipe the test reads.
struct Writer {
    pid_t pid = -1;
    int out = -1;
};

// Forks and runs TRELLAN_UPDATE_WRITER with `args`, giving the child `in` as standard input and a
// fresh pipe as standard output, and returns {pid, read end}. Both pipes are O_CLOEXEC, and dup2
// clears that flag on fds 0 and 1 only, so each child keeps just those two and never holds another
// writer's pipe ends. On a pipe failure the result keeps pid -1 and out -1.
Writer spawnWriter(const std::vector<std::string>& args, int in) {
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return {};
    std::vector<char*> argv;
    const std::string program = TRELLAN_UPDATE_WRITER;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(outPipe[1], 1);
        close(outPipe[0]);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit skips the forked test process's exit handlers and
        // destructors, and the 127 then shows up in the exit codes the tests compare against 0.
        _exit(127);
    }
    // The parent drops its copy of the write end so that readLine sees end of file once the child
    // exits.
    close(outPipe[1]);
    return {pid, outPipe[0]};
}

// Reads one byte at a time so nothing past the newline is consumed. It stops at a newline, end of
// file or a read error and returns the text without the newline, which is empty if the writer
// printed nothing.
std::string readLine(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
}

// Reaps the writer and closes its output pipe. It returns the exit status, or 128 plus the signal
// number if a signal ended it, so a SIGKILL (9) gives 137.
int waitExit(const Writer& w) {
    int status = 0;
    waitpid(w.pid, &status, 0);
    if (w.out >= 0) close(w.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts every writer, lets them all go at the same moment and returns their exit codes.
std::vector<int> runTogether(const std::vector<std::vector<std::string>>& writers) {
    // Every writer gets the read end of this one pipe as its standard input, so closing the only
    // write end gives all of them end of file at once.
    int start[2];
    if (pipe2(start, O_CLOEXEC) != 0) return {};
    std::vector<Writer> running;
    for (const auto& args : writers) running.push_back(spawnWriter(args, start[0]));
    // The write end is O_CLOEXEC and no child keeps it, so after this close no process holds it
    // and the writers see end of file.
    close(start[0]);
    close(start[1]);  // every writer reads to the end of this pipe before it begins
    std::vector<int> codes;
    // Waits in spawn order, so each exit code sits at the same index as its argument list.
    for (const auto& w : running) codes.push_back(waitExit(w));
    return codes;
}

TEST(StoreConcurrency, ReadModifyWritesFromSeveralProcessesAreNeverLost) {
    TempDir dir;
    const std::string file = (dir / "trellan.sqlite3").string();
    // Creates the store file before the writers race, then drops the connection.
    ASSERT_TRUE(SqliteStore::open(file).has_value());
    constexpr int kWriters = 4;
    constexpr int kRounds = 250;
    const std::vector<std::vector<std::string>> writers(
        kWriters, {file, "count", "counter", std::to_string(kRounds)});
    // Each writer adds 1 to "counter" 250 times, so the four must total 1000. Any lost
    // read-modify-write leaves the value short.
    EXPECT_EQ(runTogether(writers), std::vector<int>(kWriters, 0));
    auto store = SqliteStore::open(file, StoreAccess::ReadOnly);
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ((*store)->get("counter"), std::to_string(kWriters * kRounds));
}

TEST(StoreConcurrency, FourSettingsCommandsAtOnceKeepEveryField) {
    TempDir dir;
    const std::string file = (dir / "trellan.sqlite3").string();
    ASSERT_TRUE(SqliteStore::open(file).has_value());
    constexpr int kRounds = 40;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round gives every field a value it has not had before.
        const std::vector<std::vector<std::string>> writers = {
            {file, "settings", "nudgeThreshold=" + std::to_string(40 + round)},
            {file, "settings", "nudgeDelaySec=" + std::to_string(5 + round)},
            {file, "settings", "cooldownSec=" + std::to_string(15 + round)},
            {file, "settings", "breakReminderMin=" + std::to_string(round)},
        };
        // ASSERT stops the loop at the first round whose writers fail, before its settings are
        // checked.
        ASSERT_EQ(runTogether(writers), std::vector<int>(writers.size(), 0));
        auto store = SqliteStore::open(file, StoreAccess::ReadOnly);
        ASSERT_TRUE(store.has_value());
        const Settings s = loadSettings(**store);
        EXPECT_EQ(s.nudgeThreshold, 40 + round);
        EXPECT_EQ(s.nudgeDelaySec, 5 + round);
        EXPECT_EQ(s.cooldownSec, 15 + round);
        EXPECT_EQ(s.breakReminderMin, round);
    }
}

// --- One recorder per store ------------------------------------------------------------------

TEST(RecorderLock, ASecondRecorderIsRefusedUntilTheFirstEndsHoweverItEnds) {
    enum class End { Exit, Kill };
    struct Case {
        const char* name;
        End end;
    };
    const Case cases[] = {{"holder exits", End::Exit}, {"holder is killed", End::Kill}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = (dir / "trellan.sqlite3").string();
        int hold[2];
        ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
        // The holder's standard input is hold[0]. The test keeps hold[1] open to keep the holder
        // running and closes it to let it finish.
        const Writer holder = spawnWriter({file, "lock"}, hold[0]);
        close(hold[0]);
        // Waits until the holder reports that it holds the lock, so the refusals below cannot race
        // its start.
        ASSERT_EQ(readLine(holder.out), "locked");

        const std::string busy = "another Trellan is already recording into " + file;
        const auto refused = RecorderLock::acquire(file);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code, "busy");
        EXPECT_EQ(refused.error().message, busy);
        // A third process is refused the same way.
        int none[2];
        ASSERT_EQ(pipe2(none, O_CLOEXEC), 0);
        // The write end is closed before the spawn, so the third writer's standard input is
        // already at end of file. It must report busy and exit with code 3.
        close(none[1]);
        const Writer third = spawnWriter({file, "lock"}, none[0]);
        close(none[0]);
        EXPECT_EQ(readLine(third.out), busy);
        EXPECT_EQ(waitExit(third), 3);

        // With SIGKILL the holder runs no cleanup of its own, so the lock must be freed when the
        // process ends.
        if (c.end == End::Kill) kill(holder.pid, SIGKILL);
        // Closing the holder's standard input is what lets it finish in the Exit case. In the Kill
        // case it only releases the pipe.
        close(hold[1]);
        waitExit(holder);
        auto taken = RecorderLock::acquire(file);
        ASSERT_TRUE(taken.has_value()) << taken.error().message;
        EXPECT_EQ(taken->lockedPath(), RecorderLock::lockFileFor(file));
    }
}

TEST(RecorderLock, IsHeldUntilDestroyedAndFollowsAMove) {
    TempDir dir;
    const auto file = dir / "trellan.sqlite3";
    {
        auto first = RecorderLock::acquire(file);
        ASSERT_TRUE(first.has_value());
        // The check below runs while only the moved-to object holds the lock, showing the move
        // keeps it held. Leaving the scope destroys it and frees the lock.
        RecorderLock moved = std::move(*first);
        EXPECT_EQ(RecorderLock::acquire(file).error().code, "busy");
    }
    EXPECT_TRUE(RecorderLock::acquire(file).has_value());
    // Another store in the same folder is another lock.
    auto a = RecorderLock::acquire(dir / "a.sqlite3");
    auto b = RecorderLock::acquire(dir / "b.sqlite3");
    EXPECT_TRUE(a.has_value());
    EXPECT_TRUE(b.has_value());
}

TEST(RecorderLock, LocksWhatItCanInAReadOnlyFolderAndFailsClearlyWhereItCannot) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        bool lockFileExists;
        const char* lockedName;  // "" for the folder itself
    };
    const Case cases[] = {
        {"no lock file yet: the folder is locked", false, ""},
        {"an earlier lock file is locked read-only", true, "trellan.sqlite3.lock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = dir / "trellan.sqlite3";
        ASSERT_TRUE(SqliteStore::open(file).has_value());
        // Creates an empty lock file while the folder can still be written to.
        if (c.lockFileExists) test::writeFile(RecorderLock::lockFileFor(file), "");
        // Removes every write permission from the folder, so no new lock file can be created in
        // it.
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        const fs::path expected = *c.lockedName ? dir / c.lockedName : dir.path();
        // The lambda returns an empty string on success or a description of the first thing that
        // went wrong, which then appears in the EXPECT failure.
        const std::string report = test::runUnprivileged([&]() -> std::string {
            auto first = RecorderLock::acquire(file);
            if (!first) return "not locked: " + first.error().message;
            if (first->lockedPath() != expected) return "locked " + first->lockedPath().string();
            auto second = RecorderLock::acquire(file);
            if (second) return "locked twice";
            if (second.error().code != "busy") return "second: " + second.error().message;
            return "";
        });
        EXPECT_EQ(report, "");
        // Locking must neither create a lock file in the read-only folder nor remove one that was
        // already there.
        EXPECT_EQ(fs::exists(RecorderLock::lockFileFor(file)), c.lockFileExists);
    }

    struct BadCase {
        const char* name;
        std::function<fs::path(const TempDir&)> prepare;
        const char* messagePart;
    };
    const BadCase bad[] = {
        {"missing folder", [](const TempDir& d) { return d / "nowhere" / "trellan.sqlite3"; },
         "cannot create the lock file"},
        {"lock path is a FIFO",
         [](const TempDir& d) {
             // A FIFO in place of the lock file must be reported as not a regular file. A folder
             // there fails earlier, when the lock file is created.
             mkfifo((d / "trellan.sqlite3.lock").c_str(), 0644);
             return d / "trellan.sqlite3";
         },
         "is not a regular file"},
        {"lock path is a folder",
         [](const TempDir& d) {
             fs::create_directory(d / "trellan.sqlite3.lock");
             return d / "trellan.sqlite3";
         },
         "cannot create the lock file"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto file = c.prepare(dir);
        const auto lock = RecorderLock::acquire(file);
        ASSERT_FALSE(lock.has_value());
        // "store" separates these setup failures from a "busy" refusal, and the message must name
        // the lock file's path.
        EXPECT_EQ(lock.error().code, "store");
        EXPECT_NE(lock.error().message.find(c.messagePart), std::string::npos)
            << lock.error().message;
        EXPECT_NE(lock.error().message.find(RecorderLock::lockFileFor(file).string()),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace trellan
