// trellan-cli under hostile and broken input, one table of cases per kind of fault: every
// failure is a message and an exit status, never a crash, a hang or a false success.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json_text.h"
#include "cli_runner.h"
#include "store/key_value_store.h"

namespace trellan {
namespace {

namespace fs = std::filesystem;
using testing::CliCall;
using testing::CliRun;
using testing::frameLine;
using testing::runCli;
using testing::runInProcess;
using testing::scratchDir;
using testing::writeScratch;

#if defined(__SANITIZE_ADDRESS__)
// Chosen at compile time from the GCC sanitizer macro or, under Clang, from __has_feature; the two
// tests that cap address space with ulimit -v skip themselves when it is true.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// TRELLAN_SOURCE_DIR has to be defined when this test is compiled; the recordings below are found
// by absolute path from it, so the tests do not depend on the working folder.
const std::string kSource = TRELLAN_SOURCE_DIR;
const std::string kBaseline = kSource + "/assets/recordings/sample-baseline.json";
const std::string kSample = kSource + "/assets/recordings/sample.jsonl";

// Substring test used for every message check, so a message may change around the phrase under
// test without breaking the test.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A few seconds of an upright sitter, 150 ms apart: enough for every command that reads
// frame lines to succeed.
std::string uprightFrames(int count = 20) {
    // Frames go at t = 0, 150, 300 … ms, so the default 20 frames span 0 to 2850 ms.
    std::string out;
    for (int i = 0; i < count; ++i) out += frameLine(i * 150.0);
    return out;
}

// A store file holding one record.
fs::path storeWithRecord(const std::string& name) {
    // The SQLite write-ahead and shared-memory side files are removed along with the main file, so
    // a store left by an earlier run cannot carry records into this one.
    const fs::path file = scratchDir() / name;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
    auto store = SqliteStore::open(file);
    // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns a
    // value; on failure the path is still returned and the calling test fails on its own checks.
    EXPECT_TRUE(store.has_value());
    if (store) {
        EXPECT_TRUE((*store)->set("k", "v"));
    }
    return file;
}

// Each case hands one command a folder in the one place where it expects a file. The command must
// stop with a usage error whose message says "is a folder" and gives the path.
TEST(CliFaults, AFolderWhereAFileIsExpectedIsExitTwoSayingSo) {
    const fs::path dir = scratchDir() / "a-folder";
    fs::create_directories(dir);
    const std::string d = dir.string();
    const std::string frames = writeScratch("folder-frames.jsonl", uprightFrames()).string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"replay baseline", {"replay", "--baseline", d, frames}},
        {"replay frames", {"replay", "--baseline", kBaseline, d}},
        {"calibrate baseline", {"calibrate", "--baseline", d, frames}},
        {"calibrate frames", {"calibrate", d}},
        {"coach settings", {"coach", "--settings", d, "--frames", frames}},
        {"coach frames", {"coach", "--frames", d}},
        {"coach video", {"coach", d}},
        {"coach store", {"coach", "--store", d, "--frames", frames}},
        {"detect input", {"detect", d}},
        {"bench video", {"bench", d}},
        {"store get", {"store", "--store", d, "get", "k"}},
        {"store set", {"store", "--store", d, "set", "k"}},
        {"store export", {"store", "--store", d, "export"}},
        {"settings shown", {"settings", "--store", d}},
        {"settings changed", {"settings", "--store", d, "paused=true"}},
        {"history", {"history", "--store", d}},
        {"dashboard", {"dashboard", "--store", d}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The input "v" is there for "store set", which takes its value from standard input; the
        // other commands ignore it.
        const CliRun r = runCli(CliCall{.args = c.args, .input = "v"});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(contains(r.err, "is a folder")) << r.err;
        EXPECT_TRUE(contains(r.err, d)) << r.err;
    }
    // An empty folder afterwards means no command created a store or any other file inside it when
    // it was handed the folder.
    EXPECT_TRUE(fs::is_empty(dir));
}

// Writing to /dev/full always fails with "No space left on device", so each command must notice
// the failed write and exit 1. That status is kept apart from the exit 2 used for bad input. The
// help case is included because help output can fail the same way.
TEST(CliFaults, OutputThatCannotBeWrittenIsExitOne) {
    const fs::path store = storeWithRecord("full-output.sqlite3");
    const std::string s = store.string();
    const std::string frames = writeScratch("full-frames.jsonl", uprightFrames()).string();
    // Enough output to fill a stdio buffer several times, so the failure comes mid-run.
    const std::string manyFrames = writeScratch("full-many.jsonl", uprightFrames(400)).string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"store export", {"store", "--store", s, "export"}},
        {"store get", {"store", "--store", s, "get", "k"}},
        {"settings", {"settings", "--store", s}},
        {"settings --json", {"settings", "--json", "--store", s}},
        {"settings changed", {"settings", "--store", s, "paused=true"}},
        {"history", {"history", "--store", s}},
        {"history --json", {"history", "--json", "--store", s}},
        {"dashboard", {"dashboard", "--store", s}},
        {"dashboard --json", {"dashboard", "--json", "--store", s}},
        {"replay", {"replay", "--baseline", kBaseline, frames}},
        {"replay, many lines", {"replay", "--baseline", kBaseline, manyFrames}},
        {"calibrate", {"calibrate", frames}},
        {"coach", {"coach", "--frames", frames}},
        {"coach --json", {"coach", "--json", "--frames", manyFrames}},
        {"help", {"replay", "--help"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only standard output goes to /dev/full; standard error still reaches r.err, so the
        // failure message itself can be checked.
        const CliRun r = runCli(CliCall{.args = c.args, .stdoutTo = "/dev/full"});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_TRUE(contains(r.err, "cannot write the output: No space left on device")) << r.err;
    }
}

TEST(CliFaults, AnOverLongFrameLineIsRefusedNamingTheLine) {
    const std::string tooLong = std::string(5 * 1024 * 1024, ' ') + frameLine(150);
    const std::string input = frameLine(0) + tooLong + frameLine(300);
    const std::string file = writeScratch("long-line.jsonl", input).string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool fromStdin;
    };
    const Case cases[] = {
        {"replay, file", {"replay", "--baseline", kBaseline, file}, false},
        {"replay, standard input", {"replay", "--baseline", kBaseline, "-"}, true},
        {"calibrate", {"calibrate", file}, false},
        {"coach", {"coach", "--frames", file}, false},
        {"coach, standard input", {"coach", "--frames", "-"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file cases get empty standard input. The "-" cases read the same bytes from standard
        // input, so both read paths must enforce the bound.
        const CliRun r = runCli(CliCall{.args = c.args, .input = c.fromStdin ? input : ""});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(contains(r.err, "line 2 is longer than 4 MiB")) << r.err;
    }
}

TEST(CliFaults, AFrameLineJustUnderTheBoundIsRead) {
    // Spaces are valid JSON padding: the line is long but well formed.
    const std::string padded = std::string(4 * 1024 * 1024 - 4096, ' ') + frameLine(150);
    const CliRun r = runCli(
        CliCall{.args = {"replay", "--baseline", kBaseline}, .input = frameLine(0) + padded});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With two frames read, the run is expected to print exactly two lines. Fewer would mean the
    // long line was dropped or cut.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
}

TEST(CliFaults, AHugeLineUnderAMemoryLimitIsAMessageNotAnAbort) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    // 100 MB on one line, read by a process limited to 400 MB of address space: reading the
    // line whole and parsing it would not fit.
    const std::string file =
        writeScratch("huge-line.jsonl", frameLine(0) + std::string(100 * 1000 * 1000, '['))
            .string();
    // ulimit -v counts KiB, so 409600 KiB is 400 MiB. The cap is set in the shell before the
    // command starts, so it applies only to the child.
    const std::string limit = "ulimit -v 409600";
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"replay", {"replay", "--baseline", kBaseline, file}},
        {"calibrate", {"calibrate", file}},
        {"coach", {"coach", "--frames", file}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(CliCall{.args = c.args, .setup = limit});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(contains(r.err, "line 2")) << r.err;
    }
    // Removed at the end so the 100 MB file does not stay in the scratch folder.
    fs::remove(file);
}

TEST(CliFaults, RunningOutOfMemoryIsAMessageNotAnAbort) {
    if (kAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
    // Standard input is read whole up to 16 MiB, so the address space is limited to a little
    // more than the command needs to start: the least limit, in 2 MiB steps, under which it
    // reads a record, and 4 MiB on top.
    const fs::path store = storeWithRecord("memory.sqlite3");
    // The probe tries caps from 200 MiB to 2 GiB in 2 MiB steps, at most 925 runs, and keeps the
    // first cap under which "store get" succeeds. That is the least the command needs to start on
    // this machine and build.
    constexpr long kStepKb = 2048;
    long startsKb = 0;
    for (long kb = 200 * 1024; kb <= 2048 * 1024; kb += kStepKb) {
        const CliRun probe =
            runCli(CliCall{.args = {"store", "--store", store.string(), "get", "k"},
                           .setup = "ulimit -v " + std::to_string(kb)});
        if (probe.exitCode == 0) {
            startsKb = kb;
            break;
        }
    }
    // If no cap in the range let the command run, the later check would mean nothing, so the test
    // stops here.
    ASSERT_GT(startsKb, 0) << "the command did not start under any limit tried";
    // A record just under the 16 MiB that standard input may hold.
    const CliRun r = runCli(CliCall{.args = {"store", "--store", store.string(), "set", "big"},
                                    .stdinFrom = "<(head -c 16777215 /dev/zero)",
                                    .setup = "ulimit -v " + std::to_string(startsKb + 4096)});
    // Exit 2 and the words "out of memory" show that the failed allocation was caught and turned
    // into a message, not an abort.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(contains(r.err, "out of memory")) << r.err;
}

TEST(CliFaults, FrameTimesOutsideTheirRangeAreRefusedNamingTheLine) {
    struct Time {
        const char* name;
        std::string t;
        bool accepted;
    };
    // Accepted times run from 0 up to 1e13 inclusive, and a present-day epoch time in milliseconds
    // falls inside that range. 10000000000001 is one past the top. 1e19 exceeds the int64 maximum
    // of about 9.22e18. 1e400 overflows a double. A quoted "5" has the wrong JSON type.
    const Time times[] = {
        {"zero", "0", true},
        {"the top of the range", "1e13", true},
        {"epoch milliseconds", "1765000000000", true},
        {"negative", "-1", false},
        {"just past the top", "10000000000001", false},
        {"where ticks stop adding", "5e18", false},
        {"past int64", "1e19", false},
        {"past a double", "1e400", false},
        {"a text", "\"5\"", false},
    };
    struct Command {
        const char* name;
        std::vector<std::string> args;
    };
    const Command commands[] = {
        {"replay", {"replay", "--baseline", kBaseline}},
        {"calibrate", {"calibrate"}},
        {"coach", {"coach", "--json", "--frames", "-"}},
    };
    for (const Command& command : commands) {
        for (const Time& time : times) {
            SCOPED_TRACE(std::string(command.name) + ": " + time.name);
            // The time under test is the first frame, alone: it must not jump far from others.
            const std::string line = "{\"t\":" + time.t + frameLine(0).substr(6);
            const CliRun r =
                runCli(CliCall{.args = command.args, .input = line, .timeoutSeconds = 60});
            if (time.accepted) {
                EXPECT_EQ(r.exitCode, 0) << r.err;
            } else {
                EXPECT_EQ(r.exitCode, 2) << r.err;
                EXPECT_TRUE(contains(r.err, "line 1")) << r.err;
                // A refused time must name its line and state the allowed range, in the same words
                // the help text uses.
                EXPECT_TRUE(contains(r.err, "0 to 1e13")) << r.err;
            }
        }
    }
}

// Checks that the range the commands enforce is documented in the help of all three frame readers.
TEST(CliFaults, EveryCommandReadingFramesStatesTheTimeRangeInItsHelp) {
    for (const char* command : {"replay", "calibrate", "coach"}) {
        SCOPED_TRACE(command);
        const CliRun r = runCli(CliCall{.args = {command, "--help"}});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(contains(r.out, "t is milliseconds, 0 to 1e13")) << r.out;
    }
}

TEST(CliFaults, SpecialFilesWhereARegularFileIsNeededAreRefusedWithoutBlocking) {
    const fs::path fifo = scratchDir() / "a-fifo";
    fs::remove(fifo);
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here. A command
    // that opens before checking the file type hangs until the 30-second timeout fails the case.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string f = fifo.string();
    const std::string frames = writeScratch("fifo-frames.jsonl", uprightFrames()).string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* kind;
    };
    // /dev/zero is included because reading a character device never reaches end of file, so it
    // must be refused by its type, not by its contents.
    const Case cases[] = {
        {"store get", {"store", "--store", f, "get", "k"}, "a FIFO"},
        {"store set", {"store", "--store", f, "set", "k"}, "a FIFO"},
        {"store export", {"store", "--store", f, "export"}, "a FIFO"},
        {"store import", {"store", "--store", f, "import"}, "a FIFO"},
        {"settings", {"settings", "--store", f}, "a FIFO"},
        {"settings changed", {"settings", "--store", f, "paused=true"}, "a FIFO"},
        {"history", {"history", "--store", f}, "a FIFO"},
        {"dashboard", {"dashboard", "--store", f}, "a FIFO"},
        {"coach store", {"coach", "--store", f, "--frames", frames}, "a FIFO"},
        {"coach video", {"coach", f}, "a FIFO"},
        {"detect", {"detect", f}, "a FIFO"},
        {"bench", {"bench", f}, "a FIFO"},
        {"detect, a device", {"detect", "/dev/zero"}, "a character device"},
        {"store, a device", {"store", "--store", "/dev/zero", "export"}, "a character device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "{}" is given on standard input for the cases that read it ("store set", "store
        // import"), so only the FIFO can be the reason for a refusal.
        const CliRun r = runCli(CliCall{.args = c.args, .input = "{}", .timeoutSeconds = 30});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_TRUE(contains(r.err, c.kind)) << r.err;
        EXPECT_TRUE(contains(r.err, "not a regular file")) << r.err;
    }
}

TEST(CliFaults, FrameLinesAndRecordsMayComeThroughAPipe) {
    const std::string lines = uprightFrames();
    const std::string frames = writeScratch("pipe-frames.jsonl", lines).string();
    // <(cat …) gives the command a /dev/fd path backed by a pipe. Unlike the FIFO test, frame and
    // baseline inputs handed over this way must be read.
    const std::string cat = "<(cat " + testing::shellQuoted(frames) + ")";
    const std::string baselineCat = "<(cat " + testing::shellQuoted(kBaseline) + ")";
    // The run on the regular file is the reference; every piped form must produce byte-for-byte
    // the same output.
    const CliRun reference = runCli(CliCall{.args = {"replay", "--baseline", kBaseline, frames}});
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    struct Case {
        const char* name;
        CliCall call;
    };
    const Case cases[] = {
        {"frames from a process", {.args = {"replay", "--baseline", kBaseline}, .rawTail = cat}},
        {"frames from standard input",
         {.args = {"replay", "--baseline", kBaseline, "-"}, .input = lines}},
        {"baseline from a process",
         {.args = {"replay", frames}, .rawTail = "--baseline " + baselineCat}},
        {"baseline from a process, = form",
         {.args = {"replay", frames}, .rawTail = "--baseline=" + baselineCat}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(c.call);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, reference.out);
    }
    const CliRun calibrated = runCli(CliCall{.args = {"calibrate"}, .rawTail = cat});
    EXPECT_EQ(calibrated.exitCode, 0) << calibrated.err;
    EXPECT_TRUE(contains(calibrated.out, "\"ok\":true")) << calibrated.out;
    const CliRun coached =
        runCli(CliCall{.args = {"coach", "--json"}, .rawTail = "--frames " + cat});
    EXPECT_EQ(coached.exitCode, 0) << coached.err;
    EXPECT_TRUE(contains(coached.out, "\"event\":\"summary\"")) << coached.out;
}

TEST(CliFaults, NamesWithControlCharactersOrInvalidUtf8AreEscapedInMessages) {
    // The name holds a newline, an ANSI colour escape and the byte 0xff, which is not valid UTF-8.
    // No such file exists, so every case fails and its message must show the name escaped.
    const std::string weird = (scratchDir() / "bad\nname\x1b[31m\xff.json").string();
    const std::string frames = writeScratch("names-frames.jsonl", uprightFrames()).string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"replay baseline", {"replay", "--baseline", weird, frames}},
        {"replay frames", {"replay", "--baseline", kBaseline, weird}},
        {"calibrate baseline", {"calibrate", "--baseline", weird, frames}},
        {"coach settings", {"coach", "--settings", weird, "--frames", frames}},
        {"coach frames", {"coach", "--frames", weird}},
        {"coach video", {"coach", weird}},
        {"detect", {"detect", weird}},
        {"bench", {"bench", weird}},
        {"store in a missing folder", {"store", "--store", weird + "/s", "set", "k"}},
        {"unknown option", {"replay", "--x\ny\xfe"}},
        {"unknown setting", {"settings", "--store", weird, "bo\ngus\xfe=1"}},
        {"unknown command", {"re\nplay\xfe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = runCli(CliCall{.args = c.args});
        EXPECT_NE(r.exitCode, 0);
        ASSERT_FALSE(r.err.empty());
        // The first line is the message: no raw newline, escape or invalid byte in it.
        const std::string message = r.err.substr(0, r.err.find('\n'));
        EXPECT_TRUE(contains(message, "trellan-cli")) << message;
        EXPECT_FALSE(contains(r.err, "\x1b")) << r.err;
        EXPECT_FALSE(contains(r.err, "\xff")) << r.err;
        EXPECT_FALSE(contains(r.err, "\xfe")) << r.err;
        EXPECT_FALSE(contains(r.err, "name\x1b")) << r.err;
        // The newline must appear as a visible backslash-n in the message, not be dropped.
        EXPECT_TRUE(contains(message, "\\n")) << message;
    }
}

TEST(CliFaults, ReadOnlyCommandsNeverCreateTheDataFolder) {
    const fs::path home = scratchDir() / "fresh-home";
    fs::remove_all(home);
    fs::create_directories(home);
    // Pointing XDG_DATA_HOME at a fresh empty folder means the default store would be created at
    // home/trellan if a command created it.
    const std::string env = "export XDG_DATA_HOME=" + testing::shellQuoted(home.string());
    const std::vector<std::vector<std::string>> commands = {
        {"settings"},          {"settings", "--json"}, {"history"},   {"history", "--json"},
        {"store", "get", "k"}, {"store", "export"},    {"dashboard"}, {"dashboard", "--json"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        const CliRun r = runCli(CliCall{.args = args, .setup = env});
        // Exit 0 or 1 is allowed, because a store that does not yet exist may be reported as empty
        // or as an error; a usage error, exit 2, is not allowed.
        EXPECT_LE(r.exitCode, 1) << r.err;
        // Checked after every command, so the first command that creates the folder is the one
        // named by the trace.
        EXPECT_FALSE(fs::exists(home / "trellan"));
    }
    // A change creates it.
    const CliRun changed = runCli(CliCall{.args = {"settings", "paused=true"}, .setup = env});
    EXPECT_EQ(changed.exitCode, 0) << changed.err;
    // A setting change is a write, so it must create both the folder and the store file inside it.
    EXPECT_TRUE(fs::exists(home / "trellan" / "trellan.sqlite3"));
}

// Each option is given once as "--opt value" and once as "--opt=value"; the two runs must print
// the same non-empty output.
TEST(CliFaults, EveryOptionTakesItsValueInEitherForm) {
    const fs::path store = storeWithRecord("forms.sqlite3");
    const std::string s = store.string();
    const std::string frames = writeScratch("forms-frames.jsonl", uprightFrames()).string();
    const std::string settings = writeScratch("forms-settings.json", "{\"paused\":false}").string();
    struct Case {
        const char* name;
        std::vector<std::string> spaced;
        std::vector<std::string> joined;
    };
    const Case cases[] = {
        {"replay",
         {"replay", "--baseline", kBaseline, "--strictness", "strict", frames},
         {"replay", "--baseline=" + kBaseline, "--strictness=strict", frames}},
        {"calibrate",
         {"calibrate", "--mode", "good", "--baseline", kBaseline, frames},
         {"calibrate", "--mode=good", "--baseline=" + kBaseline, frames}},
        {"coach",
         {"coach", "--json", "--settings", settings, "--frames", frames},
         {"coach", "--json", "--settings=" + settings, "--frames=" + frames}},
        {"store get", {"store", "--store", s, "get", "k"}, {"store", "--store=" + s, "get", "k"}},
        {"store, option last",
         {"store", "get", "k", "--store", s},
         {"store", "get", "k", "--store=" + s}},
        {"settings", {"settings", "--json", "--store", s}, {"settings", "--json", "--store=" + s}},
        {"history",
         {"history", "--days", "3", "--store", s},
         {"history", "--days=3", "--store=" + s}},
        {"dashboard",
         {"dashboard", "--split", "30d", "--trend", "24h", "--now", "2026-12-17T10:00:00",
          "--store", s},
         {"dashboard", "--split=30d", "--trend=24h", "--now=2026-12-17T10:00:00", "--store=" + s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun spaced = runCli(CliCall{.args = c.spaced});
        const CliRun joined = runCli(CliCall{.args = c.joined});
        EXPECT_EQ(spaced.exitCode, 0) << spaced.err;
        EXPECT_EQ(joined.exitCode, 0) << joined.err;
        EXPECT_FALSE(spaced.out.empty());
        EXPECT_EQ(spaced.out, joined.out);
    }
}

// "--store=" has an empty value and must not take the next argument in its place. Had
// "paused=true" been taken as the store path, a file of that name could appear in the working
// folder, which the last check looks for.
TEST(CliFaults, AnEmptyJoinedValueIsAUsageErrorNotTheNextArgument) {
    const std::string frames = writeScratch("empty-value.jsonl", uprightFrames()).string();
    const std::vector<std::vector<std::string>> cases = {
        {"settings", "--store=", "paused=true"},
        {"history", "--days=", "--json"},
        {"replay", "--baseline=", frames},
        {"coach", "--frames=", frames},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        const CliRun r = runCli(CliCall{.args = args});
        EXPECT_EQ(r.exitCode, 2);
        // The trailing '=' is removed to build the expected text, e.g. "--store=" gives "--store
        // needs a value".
        EXPECT_TRUE(contains(r.err, args[1].substr(0, args[1].size() - 1) + " needs a value"))
            << r.err;
        EXPECT_FALSE(fs::exists("paused=true"));
    }
}

// In this process: the commands' own answers, 36 of them, without starting the program 36
// times. The program's dispatch to the commands is covered by every other test here.
TEST(CliFaults, HelpGoesToStandardOutputAndUsageErrorsToStandardError) {
    struct Command {
        const char* name;
        // Every command's entry point takes cli::Args and returns the exit status, so the table
        // can call each one directly through runInProcess.
        int (*run)(cli::Args);
    };
    const Command commands[] = {
        {"replay", cli::runReplay},       {"calibrate", cli::runCalibrate},
        {"detect", cli::runDetect},       {"bench", cli::runBench},
        {"store", cli::runStore},         {"settings", cli::runSettings},
        {"history", cli::runHistory},     {"coach", cli::runCoach},
        {"dashboard", cli::runDashboard},
    };
    for (const Command& command : commands) {
        const std::string usage = std::string("usage: trellan-cli ") + command.name;
        for (const char* flag : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(command.name) + " " + flag);
            // Both help spellings must print usage, starting with the command's own name, to
            // standard output, exit 0, and write nothing to standard error.
            const CliRun help = runInProcess(command.run, {flag});
            EXPECT_EQ(help.exitCode, 0);
            EXPECT_TRUE(help.out.starts_with(usage)) << help.out;
            EXPECT_EQ(help.err, "");
        }
        // The trace is added after the inner loop, so the "--help"/"-h" traces do not stay on the
        // checks below.
        SCOPED_TRACE(command.name);
        const CliRun wrong = runInProcess(command.run, {"--no-such-option"});
        EXPECT_EQ(wrong.exitCode, 2);
        EXPECT_EQ(wrong.out, "");
        EXPECT_TRUE(contains(wrong.err, "unexpected argument '--no-such-option'")) << wrong.err;
        EXPECT_TRUE(contains(wrong.err, usage)) << wrong.err;
        // A bare "--store" must exit 2 for every command. Commands with a --store option report
        // the missing value; the others reject an unknown argument.
        const CliRun missing = runInProcess(command.run, {"--store"});
        EXPECT_EQ(missing.exitCode, 2);
    }
}

}  // namespace
}  // namespace trellan
