/*
 * Drives the calibrate and replay commands through runCli with frame lines built by frameLine,
 * then reads their standard output back as JSON. Calibrate answers with one object whose ok field
 * says whether a baseline came out, and uprightBaselineFile saves a successful answer to a scratch
 * file so replay tests can pass it with --baseline. Replay answers with one JSON line per frame,
 * which jsonLines splits and parses in order. Usage and input errors are checked apart from
 * results: they must exit with 2 and name the bad line, field, option or path on standard error.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "cli_runner.h"
#include "base/json_text.h"

namespace trellan {
namespace {

using testing::frameLine;
using testing::runCli;
using testing::writeScratch;
using Json = nlohmann::ordered_json;

// Parses each output line as its own JSON document, in order; the parse result is dereferenced
// unchecked, so it is only called on output where every line is expected to be JSON.
std::vector<Json> jsonLines(const std::string& text) {
    std::vector<Json> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(*parseJson(line));
    return out;
}

std::string uprightBaselineFile() {
    // Three frames at 0, 300 and 600 ms with frameLine's default arguments give the upright
    // baseline; EXPECT rather than ASSERT lets the caller go on, and the scratch file then holds
    // whatever the command printed.
    const auto r = runCli("calibrate", frameLine(0) + frameLine(300) + frameLine(600));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return writeScratch("baseline.json", r.out).string();
}

TEST(CliCalibrate, GoodCaptureGivesTheBaselineOfTheMedianFrame) {
    // The null-pose frame at 100 ms is not counted, so the median is taken over the three
    // frameLine frames; '-' stands where a frames path would go while the frames still arrive as
    // runCli's input.
    const auto r =
        runCli("calibrate -", frameLine(0) + "{\"t\":100,\"pose\":null,\"face\":null}\n" +
                                  frameLine(300) + frameLine(600));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json out = *parseJson(r.out);
    EXPECT_EQ(out["ok"], true);
    EXPECT_NEAR(out["baseline"]["baseShoulderWidth"].get<double>(), 0.3, 1e-12);
    EXPECT_NEAR(out["baseline"]["baseHeadSizeRatio"].get<double>(), 0.4, 1e-12);
    // The frames carry no face, so the baseline has no head pitch key at all rather than a null
    // one.
    EXPECT_FALSE(out["baseline"].contains("baseHeadPitch"));
}

// A capture that fails still exits with 0: the failure is reported in the JSON as ok false with a
// reason.
TEST(CliCalibrate, FailuresGiveTheirReason) {
    struct Case {
        const char* name;
        std::string args, input, reason;
    } cases[] = {
        {"two usable frames", "calibrate", frameLine(0) + frameLine(1), "not-visible"},
        {"moving", "calibrate",
         frameLine(0, 0.15, 0.2) + frameLine(1, 0.15, 0.2) + frameLine(2, 0.15, 0.5) +
             frameLine(3, 0.15, 0.5),
         "moving"},
        {"slouch needs a baseline", "calibrate --mode slouch",
         frameLine(0) + frameLine(1) + frameLine(2), "not-visible"},
    };
    // Two usable frames are too few, frames whose third frameLine argument jumps from 0.2 to 0.5
    // count as moving, and a slouch capture without --baseline is reported as not-visible.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runCli(c.args, c.input);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Json out = *parseJson(r.out);
        EXPECT_EQ(out["ok"], false);
        EXPECT_EQ(out["reason"], c.reason);
    }
}

TEST(CliCalibrate, SlouchCaptureAddsSlouchDev) {
    // The slouch capture is measured against the upright baseline, so calibrate must have produced
    // that file first.
    const std::string baseline = uprightBaselineFile();
    // Nose 0.05 lower: slouch = (1.6667 - 1.25) / 1.6667 = 0.25.
    const auto r =
        runCli("calibrate --mode slouch --baseline '" + baseline + "'",
               frameLine(0, 0.15, 0.45) + frameLine(1, 0.15, 0.45) + frameLine(2, 0.15, 0.45));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json out = *parseJson(r.out);
    ASSERT_EQ(out["ok"], true);
    EXPECT_NEAR(out["baseline"]["slouchDev"]["slouch"].get<double>(), 0.25, 1e-9);
    // slouchDev holds exactly one entry, the slouch value.
    EXPECT_EQ(out["baseline"]["slouchDev"].size(), 1u);
}

TEST(CliReplay, OneResultLinePerFrame) {
    const std::string baseline = uprightBaselineFile();
    // A face matrix whose rotation part is the identity, giving a head pitch of zero; its landmark
    // list is empty, so there are no eye points.
    const std::string face = R"({"matrix":[1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,-40,1],"landmarks":[]})";
    // The blank line between the 450 and 600 ms frames yields no result line, so five frames give
    // five lines: the empty pose array and the frame at 450 ms are no-pose, and the frame with
    // second argument 0.07 is too-far.
    const std::string input = frameLine(0) + "{\"t\":150,\"pose\":[],\"face\":null}\n" +
                              frameLine(300, 0.07) + frameLine(450, 0.15, 0.4, 0.1) + "\n" +
                              frameLine(600, 0.15, 0.4, 0.9, face);
    const auto r = runCli("replay --baseline '" + baseline + "'", input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["status"], "ok");
    EXPECT_EQ(lines[0]["score"], 100);
    EXPECT_EQ(lines[0]["classification"], "Good");
    EXPECT_TRUE(lines[0]["components"]["headPitch"].is_null());
    EXPECT_TRUE(lines[0]["headPose"].is_null());
    EXPECT_TRUE(lines[0]["ear"].is_null());
    // A frame without a pose reports only its time and status, checked byte for byte.
    EXPECT_EQ(lines[1].dump(), R"({"t":150,"status":"no-pose"})");
    EXPECT_EQ(lines[2]["status"], "too-far");
    EXPECT_EQ(lines[3]["status"], "no-pose");
    EXPECT_EQ(lines[4]["headPose"]["pitch"], 0);
    EXPECT_TRUE(lines[4]["ear"].is_null());  // no eye points
    // Json is ordered_json, so iteration follows the order the command wrote the keys in, and this
    // pins that order.
    std::vector<std::string> keys;
    for (auto it = lines[0].begin(); it != lines[0].end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"t", "status", "score", "classification",
                                              "components", "deviations", "headPose", "ear"}));
}

TEST(CliReplay, StrictnessLowersTheScore) {
    const std::string baseline = uprightBaselineFile();
    // Nose 0.02 lower: slouch 0.1 -> 66.7 standard, 38.1 strict.
    const std::string input = frameLine(0, 0.15, 0.42);
    // Same frame and baseline for both runs; only the strictness option differs.
    const auto standard = jsonLines(runCli("replay --baseline '" + baseline + "'", input).out);
    const auto strict =
        jsonLines(runCli("replay --strictness strict --baseline '" + baseline + "'", input).out);
    EXPECT_NEAR(standard[0]["components"]["slouch"].get<double>(), 66.666666666666, 1e-6);
    EXPECT_NEAR(strict[0]["components"]["slouch"].get<double>(), 38.095238095238, 1e-6);
}

// Every case must exit with 2 and mention the line number, field, option or path that was wrong.
TEST(CliReplay, BadInputIsExitTwoNamingTheLine) {
    const std::string baseline = uprightBaselineFile();
    struct Case {
        const char* name;
        std::string args, input, mention;
    } cases[] = {
        {"malformed JSON", "replay --baseline '" + baseline + "'", frameLine(0) + "{oops\n",
         "line 2"},
        {"pose entry not an array", "replay --baseline '" + baseline + "'",
         "{\"t\":1,\"pose\":[1,2]}\n", "line 1"},
        {"missing t", "replay --baseline '" + baseline + "'", "{\"pose\":null}\n", "\"t\""},
        {"short matrix", "replay --baseline '" + baseline + "'",
         "{\"t\":1,\"pose\":null,\"face\":{\"matrix\":[1,2]}}\n", "matrix"},
        {"no baseline option", "replay", frameLine(0), "--baseline"},
        {"unreadable baseline", "replay --baseline /nonexistent/b.json", frameLine(0),
         "/nonexistent/b.json"},
        {"unreadable frames", "replay --baseline '" + baseline + "' /nonexistent/frames", "",
         "/nonexistent/frames"},
        {"bad strictness", "replay --strictness lax --baseline '" + baseline + "'", "",
         "strictness"},
        {"calibrate bad line", "calibrate", frameLine(0) + "[1]\n", "line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runCli(c.args, c.input);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.mention), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace trellan
