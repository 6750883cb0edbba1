// trellan-cli detect: runs the pose and face landmarkers on images or video files and prints
// one frame line per analysed frame, in the format 'trellan-cli replay' reads, with the
// input's path and frame size added.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/frame_io.h"
#include "cli/input_file.h"
#include "vision/face_landmarker.h"
#include "vision/frame_reader.h"
#include "vision/pose_landmarker.h"

namespace trellan::cli {

namespace {

using Json = nlohmann::ordered_json;
using vision::RunningMode;

constexpr const char* kUsage =
    "usage: trellan-cli detect [--mode image|video] [--fps N] [--models DIR] INPUT...\n"
    "\n"
    "Finds the pose and the face in each INPUT (a still image or a video file) and prints one\n"
    "frame line per analysed frame: {\"t\", \"pose\", \"face\", \"source\", \"width\", "
    "\"height\"}.\n"
    "\n"
    "  --mode image  every frame on its own: no tracking, no smoothing (default for images;\n"
    "                the n-th image gets t = n * 1000 ms)\n"
    "  --mode video  frames follow each other: tracking and smoothing, t from the video's\n"
    "                timestamps (default for videos; images become frames 1000/N ms apart)\n"
    "  --fps N       analyse N frames per second of video time instead of every frame\n"
    "  --models DIR  folder holding the model files\n"
    "\n"
    "Pipe into 'trellan-cli replay --baseline FILE' to score a clip. Exit status 2 when an\n"
    "INPUT cannot be used, 1 when a video stops decoding before its end.\n";

struct Options {
    std::optional<RunningMode> mode;  // none: by input kind
    std::optional<double> fps;
    std::filesystem::path models;
    std::vector<std::string> inputs;
};

// The pose landmarker (required) and the face landmarker (optional: without it the lines
// carry no face, as the live program runs without one).
struct Landmarkers {
    std::unique_ptr<PoseLandmarker> pose;
    std::unique_ptr<FaceLandmarker> face;
};

Result<Landmarkers> createLandmarkers(RunningMode mode, const std::filesystem::path& models,
                                      bool& warnedFace) {
    vision::PoseLandmarkerOptions poseOptions;
    poseOptions.runningMode = mode;
    poseOptions.modelDirectory = models;
    auto pose = TRY(vision::createPoseLandmarker(poseOptions));
    vision::FaceLandmarkerOptions faceOptions;
    faceOptions.runningMode = mode;
    faceOptions.modelDirectory = models;
    auto face = vision::createFaceLandmarker(faceOptions);
    Landmarkers out{std::move(pose), nullptr};
    if (face) {
        out.face = std::move(*face);
    } else if (!warnedFace) {
        printError("detect", "no face landmarker (" + face.error().message + "); faces are null");
        warnedFace = true;
    }
    return out;
}

// Runs both landmarkers on one frame and prints its line.
Result<void> detectFrame(Landmarkers& landmarkers, const Image& image, double timeMs,
                         const std::string& source) {
    auto pose = TRY(landmarkers.pose->detect(image, timeMs));
    std::optional<FaceDetection> face;
    if (landmarkers.face) {
        face = TRY(landmarkers.face->detect(image, timeMs));
    }
    Json line = frameToJson(timeMs, pose, face);
    line["source"] = source;
    line["width"] = image.width;
    line["height"] = image.height;
    printJsonLine(line);
    return {};
}

// A video: fresh landmarkers (tracking starts over), frames sampled at --fps if given.
Result<void> detectVideo(const Options& o, const std::string& input, bool& warnedFace) {
    auto reader = TRY(vision::VideoReader::open(input));
    const RunningMode mode = o.mode.value_or(RunningMode::Video);
    auto landmarkers = TRY(createLandmarkers(mode, o.models, warnedFace));
    std::optional<double> nextSampleMs;
    std::size_t analysed = 0;
    double imageTimeMs = 0;
    while (true) {
        auto frame = reader->next();
        if (!frame) {
            return unexpected(ErrorKind::Stopped, "decode-stopped",
                              "the video stopped after " + std::to_string(analysed) +
                                  " analysed frames: " + frame.error().message);
        }
        if (!*frame) break;
        const double t = (*frame)->timeMs;
        if (o.fps) {
            // Half a frame of slack so that rounded container times do not skip a sample.
            const double slack = 500.0 / reader->fps();
            if (nextSampleMs && t + slack < *nextSampleMs) continue;
            nextSampleMs = (nextSampleMs ? *nextSampleMs : t) + 1000.0 / *o.fps;
        }
        // Image mode analyses frames on their own; their times still come from the video.
        const double timeMs = mode == RunningMode::Video ? t : std::max(t, imageTimeMs);
        imageTimeMs = timeMs;
        if (timeMs > kMaxFrameTimeMs) {
            // Printed, it would be a frame line that replay and calibrate refuse.
            char text[200];
            std::snprintf(text, sizeof text,
                          "frame %zu is at %.0f s, past the 1e13 ms a frame line's \"t\" holds "
                          "(the video's timestamps jump)",
                          (*frame)->index, timeMs / 1000);
            return unexpected("video", text);
        }
        auto r = detectFrame(landmarkers, (*frame)->image, timeMs, input);
        if (!r) {
            Error e = r.error();
            e.message = "frame " + std::to_string((*frame)->index) + ": " + e.message;
            return unexpected(std::move(e));
        }
        ++analysed;
    }
    if (analysed == 0) return unexpected("video", quotedName(input) + " holds no decodable frame");
    return {};
}

}  // namespace

int runDetect(Args args) {
    Options o;
    CLI::App app;
    app.add_option_function<std::string>("--mode", [&](const std::string& m) {
        if (m == "image") {
            o.mode = RunningMode::Image;
        } else if (m == "video") {
            o.mode = RunningMode::Video;
        } else {
            rejectValue("--mode must be image or video, not " + quotedName(m));
        }
    });
    app.add_option_function<std::string>("--fps", [&](const std::string& text) {
        double fps = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), fps);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !(fps > 0) ||
            !std::isfinite(fps) || fps > 1000) {
            rejectValue("--fps must be a number of frames per second, 0 < N <= 1000");
        }
        o.fps = fps;
    });
    app.add_option_function<std::string>("--models",
                                         [&](const std::string& dir) { o.models = dir; });
    app.add_option("INPUT", o.inputs);
    if (auto exit = parseCommandLine(app, "detect", kUsage, args)) return *exit;
    if (o.inputs.empty()) {
        printError("detect", "no INPUT given");
        std::fputs(kUsage, stderr);
        return 2;
    }

    // 2 once an input could not be used; 1 once a video stopped decoding early.
    int status = 0;
    auto fail = [&status](int code) { status = std::max(status, code); };
    bool warnedFace = false;

    // Still images share one pair of landmarkers per mode; image n is at n seconds, or at
    // n / fps seconds when the images are treated as video frames.
    std::optional<Landmarkers> imageLandmarkers;
    const RunningMode imageMode = o.mode.value_or(RunningMode::Image);
    const double imageStepMs =
        imageMode == RunningMode::Video ? 1000.0 / o.fps.value_or(30) : 1000.0;
    std::size_t imageIndex = 0;

    for (const std::string& input : o.inputs) {
        // Probing a FIFO or a device for its format would wait for data that may never come.
        if (auto ok = checkInputPath(input, "input", FileKind::Regular); !ok) {
            printError("detect", ok.error().message);
            fail(2);
            continue;
        }
        if (!vision::isImageFile(input)) {
            if (auto r = detectVideo(o, input, warnedFace); !r) {
                printError("detect", quotedName(input) + ": " + r.error().message);
                fail(r.error().kind == ErrorKind::Stopped ? 1 : 2);
            }
            continue;
        }
        auto image = vision::readImageFile(input);
        if (!image) {
            printError("detect", image.error().message);
            fail(2);
            continue;
        }
        if (!imageLandmarkers) {
            auto created = createLandmarkers(imageMode, o.models, warnedFace);
            if (!created) {
                printError("detect", created.error().message);
                return finishOutput("detect", 2);
            }
            imageLandmarkers = std::move(*created);
        }
        const double timeMs = static_cast<double>(imageIndex++) * imageStepMs;
        if (auto r = detectFrame(*imageLandmarkers, *image, timeMs, input); !r) {
            printError("detect", quotedName(input) + ": " + r.error().message);
            fail(2);
        }
    }
    return finishOutput("detect", status);
}

}  // namespace trellan::cli
