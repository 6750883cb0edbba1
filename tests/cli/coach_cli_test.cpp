// trellan-cli coach end to end: the demo clip through the real landmarkers, and the same story
// as a recorded landmark stream built from the clip's schedule.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "store/history.h"
#include "store/key_value_store.h"
#include "store/onboarding.h"
#include "store/recorder_lock.h"

namespace trellan {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const fs::path kSource = TRELLAN_SOURCE_DIR;
const fs::path kCli = fs::path(TRELLAN_BINARY_DIR) / "src/cli/trellan-cli";

struct CliRun {
    int status = -1;
    std::vector<std::string> lines;
    std::string errors;
};

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A POSIX zone in which it is about noon now. The coach starts its recording at the machine's
// clock and sums the local day, so a run begun near midnight would split its minutes between
// two days; in this zone a recording of a few hours stays on one.
std::string zoneWhereItIsNoonNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // Local time is UTC plus `ahead` hours; POSIX writes that offset with the opposite sign.
    const int ahead = 12 - utc.tm_hour;
    return "TRL" + std::to_string(-ahead);
}

// `prefix` runs the program through another, e.g. one that drops privileges.
CliRun runCli(const std::vector<std::string>& args, const std::string& prefix = "") {
    const fs::path errors =
        fs::temp_directory_path() / ("coach-cli-" + std::to_string(::getpid()) + ".err");
    std::string command = "TZ=" + zoneWhereItIsNoonNow() + " " + prefix + quoted(kCli.string());
    for (const auto& a : args) {
        command += ' ';
        command += quoted(a);
    }
    command += " 2>";
    command += quoted(errors.string());
    CliRun run;
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return run;
    std::string line;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, out)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            run.lines.push_back(line);
            line.clear();
        }
    }
    const int status = ::pclose(out);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errors);
    std::stringstream text;
    text << err.rdbuf();
    run.errors = text.str();
    fs::remove(errors);
    return run;
}

std::vector<Json> events(const CliRun& run) {
    std::vector<Json> out;
    for (const auto& l : run.lines) out.push_back(Json::parse(l));
    return out;
}

// The first event of that name at or after `from` seconds; none when there is none.
std::optional<Json> find(const std::vector<Json>& all, const std::string& name, double from = 0) {
    for (const auto& e : all) {
        if (e["event"] == name && e["t"].get<double>() >= from) return e;
    }
    return std::nullopt;
}

int count(const std::vector<Json>& all, const std::string& name) {
    int n = 0;
    for (const auto& e : all) n += e["event"] == name ? 1 : 0;
    return n;
}

// The demo story, whatever produced the landmarks: a good calibration at 4 s; a nudge at
// least the default delay (10 s) after the poor posture begins at 12.5 s and before it ends
// at 29 s; the fix, heeded, as the sitter straightens (29 .. 30 s); away more than 2 s after
// leaving (34 s) and back 1 s after returning (38.8 .. 39.6 s); the summary last.
void expectDemoStory(const std::vector<Json>& all) {
    ASSERT_FALSE(all.empty());
    const auto calibration = find(all, "calibration");
    ASSERT_TRUE(calibration);
    EXPECT_EQ((*calibration)["ok"], true);
    EXPECT_NEAR((*calibration)["t"].get<double>(), 4.0, 0.01);

    const auto nudge = find(all, "nudge");
    ASSERT_TRUE(nudge);
    const double nudgeAt = (*nudge)["t"];
    EXPECT_GE(nudgeAt, 12.5 + 10);
    EXPECT_LT(nudgeAt, 29);
    EXPECT_FALSE((*nudge)["text"].get<std::string>().empty());
    EXPECT_EQ(count(all, "nudge"), 1);

    const auto fixed = find(all, "fixed", nudgeAt);
    ASSERT_TRUE(fixed);
    EXPECT_EQ((*fixed)["heeded"], true);
    EXPECT_GE((*fixed)["t"].get<double>(), 29);
    EXPECT_LE((*fixed)["t"].get<double>(), 31);

    const auto away = find(all, "away", (*fixed)["t"]);
    ASSERT_TRUE(away);
    EXPECT_GE((*away)["t"].get<double>(), 34 + 2);
    EXPECT_LE((*away)["t"].get<double>(), 38);
    const auto back = find(all, "back", (*away)["t"]);
    ASSERT_TRUE(back);
    EXPECT_GE((*back)["t"].get<double>(), 38.8 + 1);
    EXPECT_LE((*back)["t"].get<double>(), 41);
    EXPECT_EQ(count(all, "away"), 1);
    EXPECT_EQ(count(all, "too-far"), 0);

    const Json& summary = all.back();
    ASSERT_EQ(summary["event"], "summary");
    const Json& day = summary["activity"];
    EXPECT_EQ(day["alertCount"], 1);
    EXPECT_EQ(day["nudgesHeeded"], 1);
    EXPECT_EQ(day["nudgesIgnored"], 0);
    EXPECT_GT(day["goodSeconds"].get<double>(), 0);
    EXPECT_GT(day["poorSeconds"].get<double>(), 0);
    // Recorded seconds: from 5 s (the perfect reading of the calibration) to 44 s, less the
    // time away.
    const double recorded = day["goodSeconds"].get<double>() + day["poorSeconds"].get<double>();
    EXPECT_GE(recorded, 30);
    EXPECT_LE(recorded, 40);
    EXPECT_NEAR(summary["t"].get<double>(), 44, 0.1);
}

// The demo story as frame lines: the upright landmarks found in the clip's first frame,
// moved by each frame's matrix from the clip's schedule. Landmarks that leave the picture
// are no longer visible.
fs::path writeStoryFrames() {
    std::ifstream poseFile(kSource / "tests/cli/data/demo_upright_pose.json");
    const Json upright = Json::parse(poseFile);
    const double width = upright["width"];
    const double height = upright["height"];
    std::ifstream schedule(kSource / "assets/demo/demo.schedule.csv");
    std::string row;
    std::getline(schedule, row);  // header
    const fs::path out =
        fs::temp_directory_path() / ("coach-story-" + std::to_string(::getpid()) + ".jsonl");
    std::ofstream lines(out);
    while (std::getline(schedule, row)) {
        std::vector<std::string> cells;
        std::stringstream split(row);
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        const int frame = std::stoi(cells[0]);
        const double a00 = std::stod(cells[3]), a01 = std::stod(cells[4]),
                     a02 = std::stod(cells[5]);
        const double a10 = std::stod(cells[6]), a11 = std::stod(cells[7]),
                     a12 = std::stod(cells[8]);
        Json pose = Json::array();
        for (const auto& p : upright["pose"]) {
            const double x = p[0].get<double>() * width;
            const double y = p[1].get<double>() * height;
            const double nx = (a00 * x + a01 * y + a02) / width;
            const double ny = (a10 * x + a11 * y + a12) / height;
            const bool inside = nx >= 0 && nx <= 1 && ny >= 0 && ny <= 1;
            pose.push_back(Json::array({nx, ny, p[2], inside ? p[3] : Json(0.0)}));
        }
        Json line = Json::object();
        line["t"] = frame * 1000.0 / 15;
        line["pose"] = pose;
        line["face"] = nullptr;
        lines << line.dump() << "\n";
    }
    return out;
}

TEST(CoachCli, TheDemoClipTellsTheWholeStory) {
    const CliRun run = runCli({"coach", "--json"});
    ASSERT_EQ(run.status, 0) << run.errors;
    expectDemoStory(events(run));
}

TEST(CoachCli, TheSameStoryAsARecordedStream) {
    const fs::path frames = writeStoryFrames();
    const CliRun run = runCli({"coach", "--json", "--frames", frames.string()});
    fs::remove(frames);
    ASSERT_EQ(run.status, 0) << run.errors;
    expectDemoStory(events(run));
}

TEST(CoachCli, ARecordedStreamGivesTheSameEventsEveryTime) {
    const fs::path frames = writeStoryFrames();
    const CliRun first = runCli({"coach", "--json", "--frames", frames.string()});
    const CliRun second = runCli({"coach", "--json", "--frames", frames.string()});
    fs::remove(frames);
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.lines, second.lines);
}

TEST(CoachCli, SettingsFromAFileAreCoachedWith) {
    const fs::path frames = writeStoryFrames();
    const fs::path settings = fs::temp_directory_path() / "coach-settings.json";
    // A minute's delay: the 15 s of poor posture never become a nudge.
    std::ofstream(settings) << R"({"coachingStyle":"custom","nudgeDelaySec":60})";
    const CliRun run =
        runCli({"coach", "--json", "--settings", settings.string(), "--frames", frames.string()});
    fs::remove(frames);
    fs::remove(settings);
    ASSERT_EQ(run.status, 0) << run.errors;
    const auto all = events(run);
    EXPECT_EQ(count(all, "nudge"), 0);
    EXPECT_EQ(all.back()["activity"]["alertCount"], 0);
    EXPECT_GT(all.back()["activity"]["poorSeconds"].get<double>(), 0);
}

TEST(CoachCli, AStoreFileKeepsTheRunsRecordsButNoOnboardingFlag) {
    const fs::path frames = writeStoryFrames();
    const fs::path storeFile =
        fs::temp_directory_path() / ("coach-store-" + std::to_string(::getpid()) + ".sqlite3");
    const CliRun run =
        runCli({"coach", "--json", "--store", storeFile.string(), "--frames", frames.string()});
    fs::remove(frames);
    ASSERT_EQ(run.status, 0) << run.errors;
    {
        auto store = SqliteStore::open(storeFile);
        ASSERT_TRUE(store);
        const ActivityHistory history = loadHistory(**store);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history.begin()->second.alertCount, 1);
        EXPECT_TRUE((*store)->get("tr_baseline_v9"));
        EXPECT_FALSE(isOnboardingDone(**store));
    }
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(storeFile.string() + suffix);
}

TEST(CoachCli, AStoreThatDropsWritesIsReportedOnceAndFailsTheRun) {
    const fs::path frames = writeStoryFrames();
    const fs::path dir =
        fs::temp_directory_path() / ("coach-dropped-" + std::to_string(::getpid()));
    const fs::path storeFile = dir / "trellan.sqlite3";
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const auto readOnlyFolder =
        readOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    struct Case {
        const char* name;
        bool readOnly;
        std::string prefix;
    };
    const Case cases[] = {
        // A file the run can read but not write, as root too: the run drops root.
        {"read-only file", true,
         ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""},
        // A disk that fills up part way: the store opens, later writes fail. The limit leaves
        // room for SQLite's 32 KiB shared-memory file.
        {"full disk", false, "bash -c 'trap \"\" XFSZ; ulimit -f 40; exec \"$0\" \"$@\"' "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(dir);
        {
            auto store = SqliteStore::open(storeFile);
            ASSERT_TRUE(store);
            ASSERT_TRUE((*store)->set("kept", "yes"));
        }
        if (c.readOnly) {
            fs::permissions(storeFile, readOnly);
            fs::permissions(dir, readOnlyFolder);
        }
        const CliRun run =
            runCli({"coach", "--json", "--store", storeFile.string(), "--frames", frames.string()},
                   c.prefix);
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
        EXPECT_EQ(run.status, 1) << run.errors;
        // Said once when it happens and once at the end; the run goes on to its summary.
        std::size_t said = 0;
        for (std::size_t at = run.errors.find("could not write"); at != std::string::npos;
             at = run.errors.find("could not write", at + 1)) {
            ++said;
        }
        EXPECT_EQ(said, 1u) << run.errors;
        EXPECT_NE(run.errors.find("dropped writes"), std::string::npos) << run.errors;
        const auto all = events(run);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back()["event"], "summary");
    }
    fs::remove(frames);
}

TEST(CoachCli, ATimelineWithoutJsonShowsSecondsAndEvents) {
    const fs::path frames = writeStoryFrames();
    const CliRun run = runCli({"coach", "--frames", frames.string()});
    fs::remove(frames);
    ASSERT_EQ(run.status, 0) << run.errors;
    std::string all;
    for (const auto& l : run.lines) all += l + "\n";
    EXPECT_NE(all.find("score 100 Good"), std::string::npos);
    EXPECT_NE(all.find("* nudge: "), std::string::npos);
    EXPECT_NE(all.find("* fixed (heeded)"), std::string::npos);
    EXPECT_NE(all.find("stepped away"), std::string::npos);
    EXPECT_NE(all.find("summary for "), std::string::npos);
}

TEST(CoachCli, BadInputIsRefusedWithUsage) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    const fs::path notSettings = fs::temp_directory_path() / "coach-not-settings.json";
    std::ofstream(notSettings) << "[1, 2]";
    const fs::path badFrames = fs::temp_directory_path() / "coach-bad-frames.jsonl";
    std::ofstream(badFrames) << "{\"t\": 0, \"pose\": null}\n{\"t\": 0, \"pose\": null}\n";
    const Case cases[] = {
        {"video and frames", {"coach", "--frames", "x.jsonl", "clip.mp4"}, "not both"},
        {"unknown option", {"coach", "--fast"}, "unexpected argument"},
        {"missing video", {"coach", "/nonexistent/clip.mp4"}, "clip.mp4"},
        {"settings not an object", {"coach", "--settings", notSettings.string()}, "JSON object"},
        {"frames out of order", {"coach", "--frames", badFrames.string()}, "line 2"},
        {"missing frames", {"coach", "--frames", "/nonexistent/frames.jsonl"}, "frames.jsonl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = runCli(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    fs::remove(notSettings);
    fs::remove(badFrames);
}

// The story's frames with every time moved by `shiftMs`, after the story itself: the same
// minute twice with a gap between.
fs::path writeStoryTwiceWithGap(double gapMs) {
    const fs::path story = writeStoryFrames();
    std::vector<Json> frames;
    {
        std::ifstream in(story);
        for (std::string line; std::getline(in, line);) frames.push_back(Json::parse(line));
    }
    fs::remove(story);
    const double end = frames.back()["t"].get<double>();
    const fs::path out =
        fs::temp_directory_path() / ("coach-gap-" + std::to_string(::getpid()) + ".jsonl");
    std::ofstream lines(out);
    for (const Json& f : frames) lines << f.dump() << "\n";
    for (Json f : frames) {
        f["t"] = f["t"].get<double>() + end + gapMs;
        lines << f.dump() << "\n";
    }
    return out;
}

TEST(CoachCli, AGapLongerThanAnHourIsOneJumpOfTheClock) {
    struct Case {
        const char* name;
        double gapMs;
        bool jumped;
    };
    const Case cases[] = {
        {"ten minutes are lived through", 600'000, false},
        {"two hours are one jump", 7'200'000, true},
        {"thirty years are one jump", 1e12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path frames = writeStoryTwiceWithGap(c.gapMs);
        const CliRun run = runCli({"coach", "--json", "--frames", frames.string()});
        fs::remove(frames);
        ASSERT_EQ(run.status, 0) << run.errors;
        const auto all = events(run);
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(all.back()["event"], "summary");
        // The camera stands still across the gap; frames flow again after it.
        EXPECT_GE(count(all, "camera-trouble"), 1);
        EXPECT_GE(count(all, "camera-recovered"), 1);
        // Lived through, a frozen camera goes on recording its last reading every second;
        // a jump records nothing for the time skipped.
        const double recorded = all.back()["activity"]["goodSeconds"].get<double>() +
                                all.back()["activity"]["poorSeconds"].get<double>();
        if (c.jumped) {
            EXPECT_LT(recorded, 200) << "only the two minutes of frames";
        } else {
            EXPECT_GT(recorded, 600) << "the frozen ten minutes count";
        }
    }
}

TEST(CoachCli, ASecondRecorderOfAStoreIsRefused) {
    const fs::path storeFile =
        fs::temp_directory_path() / ("coach-locked-" + std::to_string(::getpid()) + ".sqlite3");
    {
        // This test process records into the store for as long as the lock lives.
        auto held = RecorderLock::acquire(storeFile);
        ASSERT_TRUE(held) << held.error().message;
        const fs::path frames = writeStoryFrames();
        const CliRun run =
            runCli({"coach", "--json", "--store", storeFile.string(), "--frames", frames.string()});
        fs::remove(frames);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.errors.find("already recording"), std::string::npos) << run.errors;
        EXPECT_TRUE(run.lines.empty());
    }
    for (const char* suffix : {"", "-wal", "-shm", ".lock"})
        fs::remove(storeFile.string() + suffix);
}

}  // namespace
}  // namespace trellan
