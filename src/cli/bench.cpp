// trellan-cli bench: runs the detection pipeline over a video the way the live coach runs it
// (video mode: tracking, smoothing, one thread) and reports where the time goes.

#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/packaged_assets.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/frame_io.h"
#include "cli/input_file.h"
#include "engine/posture_engine.h"
#include "vision/face_landmarker.h"
#include "vision/frame_reader.h"
#include "vision/pose_landmarker.h"

namespace trellan::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage =
    "usage: trellan-cli bench [--frames N] [--models DIR] [--json] [VIDEO]\n"
    "\n"
    "Runs the pose and face landmarkers (video mode, one thread) and the posture analysis on\n"
    "every frame of VIDEO (default: the bundled demo clip) and prints per-stage latency\n"
    "(median, p90, max in ms), frames per second, CPU time per frame and peak memory.\n"
    "A tracked frame is one where neither detector ran: pose landmarks + face landmarks +\n"
    "geometry + engine. Exit status 1 when the video stops decoding before its end.\n";

struct Stage {
    const char* name;
    std::vector<double> samples;
};

struct Summary {
    double median = 0, p90 = 0, max = 0;
};

// Takes the samples by value, so sorting here leaves the stage's own order alone; an empty list
// gives all zeros, which the report shows for a stage that never ran.
Summary summarize(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        // Nearest rank by rounding q·(n−1): with 11 samples the median is index 5 and p90 is
        // 0.9·10+0.5 = 9.5, truncated to 9 (the tenth smallest); with one sample every quantile is
        // that sample.
        const std::size_t i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
        return v[std::min(i, v.size() - 1)];
    };
    // The maximum is simply the last sorted sample, not a rounded rank.
    return {at(0.5), at(0.9), v.back()};
}

// The steady clock is used so that a change of the wall clock during the run cannot distort a
// stage time.
double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// CPU time of every thread in the process, so work done on helper threads still counts toward the
// per-frame figure.
double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The peak over the whole life of the process, so unlike fps and CPU time it includes loading the
// models and opening the video.
double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// The clip bench measures by default, packed into the program.
constexpr const char* kBenchClip = "/demo/bench_clip.mp4";

// The video to measure: the file given, else the packed clip.
Result<std::unique_ptr<vision::VideoReader>> openBenchVideo(const std::filesystem::path& input) {
    // An empty path means no VIDEO argument was given.
    if (input.empty()) {
        auto clip = TRY(assets::packagedBytes(kBenchClip));
        return vision::VideoReader::open(std::move(clip), "the bundled bench clip");
    }
    TRY(checkInputPath(input.string(), "video", FileKind::Regular));
    return vision::VideoReader::open(input);
}

}  // namespace

// Exit status 0 on success, 1 when decoding stops before the end, and 2 for a video, model,
// detection or engine failure.
int runBench(Args args) {
    std::filesystem::path input;
    std::filesystem::path models;
    // Zero means no limit; the --frames handler rejects 0, so only the default leaves it at zero.
    std::size_t maxFrames = 0;
    bool json = false;
    CLI::App app;
    app.add_option_function<std::string>("--frames", [&](const std::string& text) {
        // from_chars into an unsigned value, and the text must be used up, so "12x", "-3", "" and
        // "0" are all refused.
        const auto r = std::from_chars(text.data(), text.data() + text.size(), maxFrames);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size() || maxFrames == 0) {
            rejectValue("--frames must be a positive whole number");
        }
    });
    app.add_option_function<std::string>("--models", [&](const std::string& dir) { models = dir; });
    app.add_flag("--json", json);
    app.add_option_function<std::string>("VIDEO", [&](const std::string& file) { input = file; });
    if (auto exit = parseCommandLine(app, "bench", kUsage, args)) return *exit;
    auto reader = openBenchVideo(input);
    if (!reader) {
        printError("bench", reader.error().message);
        return 2;
    }
    vision::PoseLandmarkerOptions poseOptions;
    poseOptions.modelDirectory = models;
    auto pose = vision::NativePoseLandmarker::create(poseOptions);
    if (!pose) {
        printError("bench", pose.error().message);
        return 2;
    }
    vision::FaceLandmarkerOptions faceOptions;
    faceOptions.modelDirectory = models;
    auto face = vision::NativeFaceLandmarker::create(faceOptions);
    if (!face) {
        printError("bench", face.error().message);
        return 2;
    }
    PostureEngine engine;

    // One timing list per reported row, listed again in this order in stages below.
    Stage decode{"decode", {}}, poseDetector{"pose detector", {}},
        poseLandmarks{"pose landmarks", {}}, faceDetector{"face detector", {}},
        faceLandmarks{"face landmarks", {}}, geometry{"geometry", {}}, analysis{"engine", {}},
        tracked{"tracked frame", {}};
    std::size_t frames = 0, poses = 0, faces = 0;
    // Taken after the models are created and the video is opened, so setup is left out of fps and
    // CPU per frame.
    const double cpuStart = processCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();

    while (maxFrames == 0 || frames < maxFrames) {
        // Only the call to next() is timed as decode, and a sample is added only when a frame came
        // back.
        const auto decodeStart = std::chrono::steady_clock::now();
        auto frame = (*reader)->next();
        if (!frame) {
            // Timings of a partly decoded video would pass for the whole one's.
            printError("bench", "the video stopped after " + std::to_string(frames) +
                                    " frames: " + frame.error().message);
            return 1;
        }
        // A successful empty result marks the end of the video; this is the normal way out of the
        // loop.
        if (!*frame) break;
        decode.samples.push_back(elapsedMs(decodeStart));
        const Image& image = (*frame)->image;
        const double t = (*frame)->timeMs;

        auto p = (*pose)->detect(image, t);
        if (!p) {
            printError("bench", p.error().message);
            return 2;
        }
        auto f = (*face)->detect(image, t);
        if (!f) {
            printError("bench", f.error().message);
            return 2;
        }
        // Times of the detect calls just made; detectorMs is empty when that detector did not run
        // on this frame.
        const auto& pt = (*pose)->lastTimes();
        const auto& ft = (*face)->lastTimes();
        if (pt.detectorMs) poseDetector.samples.push_back(*pt.detectorMs);
        if (ft.detectorMs) faceDetector.samples.push_back(*ft.detectorMs);
        poseLandmarks.samples.push_back(pt.landmarksMs);
        faceLandmarks.samples.push_back(ft.landmarksMs);
        // Geometry is recorded only for frames where a face was found.
        if (*f) geometry.samples.push_back(ft.geometryMs);

        // The analysis needs a baseline: the first frame with a pose becomes it.
        const std::optional<FaceReading> reading = *f ? faceReadingFrom(**f) : std::nullopt;
        // Set once, so every later frame is analysed against the same baseline; the face parts
        // stay empty when this frame had no face.
        if (*p && !engine.hasBaseline()) {
            engine.setBaseline(**p, reading ? std::optional<HeadPose>(reading->pose) : std::nullopt,
                               reading ? reading->ear : std::nullopt);
        }
        const auto engineStart = std::chrono::steady_clock::now();
        // The lambda hands over the reading already computed, so the engine time covers the
        // analysis alone and not a second face pass.
        auto outcome = engine.analyzeLandmarks(
            *p, t, [&]() -> Result<std::optional<FaceReading>> { return reading; });
        const double engineMs = elapsedMs(engineStart);
        if (!outcome) {
            printError("bench", outcome.error().message);
            return 2;
        }
        analysis.samples.push_back(engineMs);
        // A frame where neither detector ran adds the sum of its steps, e.g. 3.1 + 2.4 + 0.3 + 0.2
        // = 6.0 ms.
        if (!pt.detectorMs && !ft.detectorMs) {
            tracked.samples.push_back(pt.landmarksMs + ft.landmarksMs + ft.geometryMs + engineMs);
        }
        ++frames;
        poses += *p ? 1 : 0;
        faces += *f ? 1 : 0;
    }
    const double wallSeconds = elapsedMs(wallStart) / 1000;
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    // Reached when the video ends before its first frame; returning here also keeps fps and CPU
    // per frame from dividing by zero.
    if (frames == 0) {
        printError("bench", quotedName(input.string()) + " holds no decodable frame");
        return 2;
    }

    const Stage* stages[] = {&decode,        &poseDetector, &poseLandmarks, &faceDetector,
                             &faceLandmarks, &geometry,     &analysis,      &tracked};
    // E.g. 300 frames in 12.5 s of wall time give 24 fps, and 15 s of CPU give 50 ms per frame.
    const double fps = static_cast<double>(frames) / wallSeconds;
    const double cpuMsPerFrame = cpuSeconds * 1000 / static_cast<double>(frames);
    const double rss = peakRssMb();

    if (json) {
        Json out = Json::object();
        out["input"] = input.string();
        out["frames"] = frames;
        out["poses"] = poses;
        out["faces"] = faces;
        Json perStage = Json::object();
        for (const Stage* s : stages) {
            const Summary m = summarize(s->samples);
            // The count shows how often a stage ran, so a stage that never ran (count 0) is not
            // mistaken for one that took 0 ms.
            perStage[s->name] = Json{{"count", s->samples.size()},
                                     {"medianMs", m.median},
                                     {"p90Ms", m.p90},
                                     {"maxMs", m.max}};
        }
        out["stages"] = std::move(perStage);
        out["fps"] = fps;
        out["cpuMsPerFrame"] = cpuMsPerFrame;
        out["peakRssMb"] = rss;
        printJsonLine(out);
        return finishOutput("bench", 0);
    }

    std::string text = input.string() + ": " + std::to_string(frames) + " frames, " +
                       std::to_string(poses) + " with a pose, " + std::to_string(faces) +
                       " with a face\n\n";
    // Each formatted row is far shorter than 160 bytes; snprintf would truncate rather than
    // overflow.
    char line[160];
    std::snprintf(line, sizeof line, "%-16s %6s %9s %9s %9s\n", "stage", "runs", "median", "p90",
                  "max");
    text += line;
    for (const Stage* s : stages) {
        const Summary m = summarize(s->samples);
        std::snprintf(line, sizeof line, "%-16s %6zu %6.2f ms %6.2f ms %6.2f ms\n", s->name,
                      s->samples.size(), m.median, m.p90, m.max);
        text += line;
    }
    std::snprintf(line, sizeof line, "\n%.1f frames/s, %.2f ms CPU per frame, peak RSS %.1f MB\n",
                  fps, cpuMsPerFrame, rss);
    text += line;
    writeOut(text);
    return finishOutput("bench", 0);
}

}  // namespace trellan::cli
