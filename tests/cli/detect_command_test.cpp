// trellan-cli detect and bench, run as a user runs them.

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "../vision/muxed_clip.h"
#include "cli/frame_io.h"
#include "cli_runner.h"
#include "vision/runtime/network.h"

namespace trellan::cli {
namespace {

using trellan::testing::runCli;
using trellan::testing::writeScratch;
using Json = nlohmann::json;

// Runs the detect and bench subcommands as separate program runs and checks their exit codes,
// stdout and stderr, along with replay and coach where their input comes from detect or a clip.
// detect prints one JSON frame line per image or sampled video frame; the tests parse these with
// parseFrameLine and feed them to replay. Helpers build small Motion JPEG clips, a clip cut
// partway through a frame, and clips whose timestamps jump. With these the tests check exit 2 for
// usage and input errors, and exit 1 when output cannot be written or a video stops decoding
// early. Fixture paths are rooted at TRELLAN_SOURCE_DIR.
const std::string kFixtures = std::string(TRELLAN_SOURCE_DIR) + "/tests/fixtures/vision/";
const std::string kClip = std::string(TRELLAN_SOURCE_DIR) + "/assets/demo/bench_clip.mp4";

// Splits the output into lines and drops empty ones, so a trailing newline does not count as a
// frame.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

TEST(DetectCommand, ImagesGiveOneFrameLineEachWithSourceAndSize) {
    const std::string portrait = kFixtures + "portrait.jpg";
    const std::string frame = kFixtures + "demo_clip_frame000.png";
    // Each path is wrapped in single quotes inside the command string passed to runCli.
    const auto r = runCli("detect '" + portrait + "' '" + frame + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u);
    const Json first = Json::parse(out[0]);
    EXPECT_EQ(first["source"], portrait);
    EXPECT_EQ(first["width"], 512);
    EXPECT_EQ(first["height"], 600);
    // Images are timed by position: the first is at 0 and the second at 1000.
    EXPECT_EQ(first["t"], 0);
    // 33 pose landmarks of four numbers each, and a face with a 16-value matrix and 468 landmarks.
    ASSERT_EQ(first["pose"].size(), 33u);
    EXPECT_EQ(first["pose"][0].size(), 4u);
    ASSERT_TRUE(first["face"].is_object());
    EXPECT_EQ(first["face"]["matrix"].size(), 16u);
    EXPECT_EQ(first["face"]["landmarks"].size(), 468u);
    const Json second = Json::parse(out[1]);
    EXPECT_EQ(second["width"], 640);
    EXPECT_EQ(second["t"], 1000);
    // The lines are what the replay reads.
    for (const std::string& line : out) {
        auto parsed = parseFrameLine(line);
        ASSERT_TRUE(parsed) << parsed.error().message;
        EXPECT_TRUE(parsed->pose && parsed->face && parsed->face->matrix);
    }
}

TEST(DetectCommand, OutputFeedsTheReplay) {
    const std::string baseline =
        std::string(TRELLAN_SOURCE_DIR) + "/assets/recordings/sample-baseline.json";
    const auto detect = runCli("detect '" + kFixtures + "portrait.jpg'");
    ASSERT_EQ(detect.exitCode, 0) << detect.err;
    // detect's stdout becomes replay's input.
    const auto replay = runCli("replay --baseline '" + baseline + "'", detect.out);
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    const auto out = lines(replay.out);
    // One frame line in gives one status line out.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(Json::parse(out[0]).contains("status"));
}

TEST(DetectCommand, VideoSampledAtTheRequestedRate) {
    // A 20 s clip at 1 frame per second of video time.
    const auto r = runCli("detect --fps 1 '" + kClip + "'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 20u);
    // Starts below any valid time, so the first frame passes the increasing check.
    double last = -1;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const Json line = Json::parse(out[i]);
        const double t = line["t"].get<double>();
        // Each sampled frame lies within 34 ms of a whole second of video time.
        EXPECT_NEAR(t, 1000.0 * static_cast<double>(i), 34) << i;
        EXPECT_GT(t, last);
        last = t;
        EXPECT_EQ(line["source"], kClip);
        EXPECT_FALSE(line["pose"].is_null()) << i;
    }
}

TEST(DetectCommand, UsageAndInputErrors) {
    const auto dir = trellan::testing::scratchDir();
    // 2048 bytes of 'x', which no decoder reads as a video.
    const std::string corrupt = writeScratch("corrupt.mp4", std::string(2048, 'x')).string();
    const std::string empty = writeScratch("empty.mp4", "").string();
    struct Case {
        const char* name;
        std::string args;
        const char* message;
    };
    const Case cases[] = {
        {"no input", "detect", "no INPUT"},
        {"bad mode", "detect --mode live x.jpg", "--mode must be"},
        {"bad rate", "detect --fps 0 x.mp4", "--fps must be"},
        {"unknown option", "detect --fast x.jpg", "unexpected argument"},
        {"missing file", "detect '" + dir.string() + "/none.jpg'", "cannot read"},
        {"corrupt video", "detect '" + corrupt + "'", "does not open as a video"},
        {"empty video", "detect '" + empty + "'", "does not open as a video"},
        {"missing models",
         "detect --models '" + dir.string() + "/no-models' '" + kFixtures + "portrait.jpg'",
         "is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runCli(c.args);
        // Every case fails with exit 2 and prints no frame lines.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(DetectCommand, AGoodInputStillPrintsWhenAnotherFails) {
    // One unreadable input among two.
    const auto r = runCli("detect /nonexistent.png '" + kFixtures + "portrait.jpg'");
    // The run still exits 2, but the readable image's line is printed and stderr names the failing
    // path.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(lines(r.out).size(), 1u);
    EXPECT_NE(r.err.find("/nonexistent.png"), std::string::npos) << r.err;
}

TEST(DetectCommand, RunsWithoutTheFaceModel) {
    // The pose models alone: faces are null, with one warning, and the frame is still analysed.
    const auto dir = trellan::testing::scratchDir() / "pose-only";
    std::filesystem::create_directories(dir);
    for (const char* file : {"pose_detection.tflite", "pose_landmark_full.tflite"}) {
        std::filesystem::copy_file(vision::modelDirectory() / file, dir / file,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    const auto r = runCli("detect --models '" + dir.string() + "' '" + kFixtures + "portrait.jpg'");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 1u);
    const Json line = Json::parse(out[0]);
    EXPECT_EQ(line["pose"].size(), 33u);
    EXPECT_TRUE(line["face"].is_null());
    // Missing face models give a warning on stderr, not an error.
    EXPECT_NE(r.err.find("no face landmarker"), std::string::npos) << r.err;
    // Reached only when the assertions above pass.
    std::filesystem::remove_all(dir);
}

TEST(DetectCommand, OptionsTakeTheirValueInEitherForm) {
    const std::string portrait = kFixtures + "portrait.jpg";
    const auto spaced = runCli(
        trellan::testing::CliCall{.args = {"detect", "--mode", "video", "--fps", "2", "--models",
                                           vision::modelDirectory().string(), portrait}});
    const auto joined = runCli(trellan::testing::CliCall{
        .args = {"detect", "--mode=video", "--fps=2",
                 "--models=" + vision::modelDirectory().string(), portrait}});
    ASSERT_EQ(spaced.exitCode, 0) << spaced.err;
    EXPECT_EQ(joined.exitCode, 0) << joined.err;
    EXPECT_FALSE(spaced.out.empty());
    // The spaced and joined spellings of each option must give identical output.
    EXPECT_EQ(spaced.out, joined.out);
    for (const char* frames : {"--frames=2", "--frames 2"}) {
        SCOPED_TRACE(frames);
        // bench takes --frames in both forms too, and --json reports the frame count it used.
        const auto bench = runCli(std::string("bench --json ") + frames);
        ASSERT_EQ(bench.exitCode, 0) << bench.err;
        EXPECT_EQ(Json::parse(bench.out)["frames"], 2);
    }
}

// A few frames of Motion JPEG in AVI, 64 x 48.
std::filesystem::path smallClip(const std::string& name, int frames, double fps) {
    // Each frame is one solid colour that shifts with i, so consecutive frames differ; for the ten
    // frames used, the channel values stay within 0..255.
    const auto clip = trellan::testing::scratchDir() / name;
    cv::VideoWriter writer(clip.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           cv::Size(64, 48));
    // A writer that fails to open is reported here, but the path is still returned.
    EXPECT_TRUE(writer.isOpened());
    for (int i = 0; i < frames; ++i) {
        writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar(i * 20, 128, 255 - i * 20)));
    }
    return clip;
}

TEST(DetectCommand, OutputThatCannotBeWrittenIsExitOne) {
    // Any video shows it; a short one spares the landmarkers.
    const std::string clip = smallClip("short.avi", 3, 25).string();
    const std::vector<std::vector<std::string>> cases = {
        {"detect", kFixtures + "portrait.jpg"},
        {"detect", "--fps", "2", clip},
        {"bench", "--frames", "2"},
        {"bench", "--frames", "2", "--json"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        // Writes to /dev/full fail, so the command cannot write its output.
        const auto r = runCli(trellan::testing::CliCall{.args = args, .stdoutTo = "/dev/full"});
        // A failed write is exit 1, kept apart from the exit 2 used for bad arguments and inputs.
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write the output"), std::string::npos) << r.err;
    }
}

// Ten frames cut in the middle of the fourth one's data, so the three before the cut still
// decode and the stop comes mid-stream. Three frames show the fault as well as a hundred,
// and every frame costs each command a pass of the landmarkers. At 5 frames a second, since
// the reader forgives a shortfall of half a second's frames.
std::string cutClip() {
    const auto whole = smallClip("whole.avi", 10, 5);
    std::string bytes = trellan::testing::readFile(whole);
    // In AVI, frame data follows the movi list tag, and each frame of stream 0 is a 00dc chunk
    // with a 4-byte size after its tag.
    std::size_t chunk = bytes.find("movi");
    // Four searches forward from the movi position end on the fourth 00dc tag.
    for (int frame = 0; frame < 4 && chunk != std::string::npos; ++frame) {
        chunk = bytes.find("00dc", chunk + 4);
    }
    EXPECT_NE(chunk, std::string::npos) << "the fourth frame's chunk";
    // Falls back to the whole clip, so the test fails on the expectation above instead of reading
    // past the data.
    if (chunk == std::string::npos) return whole.string();
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + chunk + 4, sizeof size);  // little-endian, as AVI is
    const auto cut = trellan::testing::scratchDir() / "cut.avi";
    // Keeps the fourth chunk's 8-byte header and half of its data, so three full frames remain
    // before the cut.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), chunk + 8 + size / 2);
    return cut.string();
}

TEST(DetectCommand, AVideoThatStopsDecodingEarlyIsExitOne) {
    const std::string cut = cutClip();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool printsFrames;
    };
    // bench reports timings, not frames, so its stdout is not checked.
    const Case cases[] = {
        {"detect", {"detect", "--fps", "5", cut}, true},
        {"bench", {"bench", cut}, false},
        {"coach", {"coach", "--json", cut}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runCli(trellan::testing::CliCall{.args = c.args});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // All three commands name the early stop and exit 1.
        EXPECT_NE(r.err.find("the video stopped after "), std::string::npos) << r.err;
        // What decoded before the stop is still reported.
        if (c.printsFrames) {
            EXPECT_FALSE(r.out.empty());
        }
    }
}

// Frames past a jump of the video's timestamps: printed, a time beyond the frame line's range
// would be refused by replay and calibrate; the video is named as the cause instead, and a
// video that decoded to its end never claims to have stopped early.
TEST(DetectCommand, TimestampsThatJumpStayWithinTheFrameFormat) {
    struct Case {
        const char* name;
        std::int64_t jumpMs;
        int exitCode;
        std::size_t lines;  // frame lines printed
    };
    const Case cases[] = {
        {"a jump of 2e10 s", 20'000'000'000'000, 2, 3},
        {"a jump of 1e9 s, within the format", 1'000'000'000'000, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int64_t> times;
        // Six frames 40 ms apart; from the fourth frame on, each is shifted by the jump, giving 0,
        // 40, 80, then 120 + jump and so on.
        for (int i = 0; i < 6; ++i) times.push_back(i * 40 + (i >= 3 ? c.jumpMs : 0));
        const auto clip = trellan::testing::scratchDir() / "jump.mkv";
        ASSERT_TRUE(trellan::testing::writeTimedClip(clip, times, 64, 48, 25, 40));
        const auto r = runCli(trellan::testing::CliCall{.args = {"detect", clip.string()}});
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        // Neither case is reported as a video that stopped early.
        EXPECT_EQ(r.err.find("stopped"), std::string::npos) << r.err;
        const auto out = lines(r.out);
        EXPECT_EQ(out.size(), c.lines);
        for (const std::string& line : out) {
            auto parsed = parseFrameLine(line);
            EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message);
        }
        if (c.exitCode == 2) {
            // Frame 3 sits at 20,000,000,000,120 ms, which is over 1e13 ms, so detect stops with
            // exit 2 after the three earlier lines. The 1e12 ms jump stays under the limit, and
            // all six lines print.
            EXPECT_NE(r.err.find("frame 3 is at 20000000000 s, past the 1e13 ms"),
                      std::string::npos)
                << r.err;
        }
    }
}

TEST(BenchCommand, ReportsEveryStage) {
    const auto r = runCli("bench --frames 5 --json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json out = Json::parse(r.out);
    EXPECT_EQ(out["frames"], 5);
    // Every stage must appear in the timing report, including those that run only once.
    for (const char* stage : {"decode", "pose detector", "pose landmarks", "face detector",
                              "face landmarks", "geometry", "engine", "tracked frame"}) {
        SCOPED_TRACE(stage);
        ASSERT_TRUE(out["stages"].contains(stage));
    }
    // Detectors only on the first frame; the rest are tracked.
    EXPECT_EQ(out["stages"]["pose detector"]["count"], 1);
    EXPECT_EQ(out["stages"]["tracked frame"]["count"], 4);
    // Peak memory and throughput are measured and come out positive.
    EXPECT_GT(out["peakRssMb"].get<double>(), 0);
    EXPECT_GT(out["fps"].get<double>(), 0);
}

TEST(BenchCommand, UnreadableVideoIsAnError) {
    const auto r = runCli("bench /nonexistent.mp4");
    // A missing video is an input error, so the exit code is 2.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace trellan::cli
