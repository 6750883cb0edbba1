// trellan-cli calibrate: treats a recorded landmark stream as the samples of one calibration
// capture and prints the resulting baseline or the reason the capture fails.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/frame_io.h"
#include "engine/posture_engine.h"

namespace trellan::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage =
    "usage: trellan-cli calibrate [--mode good|slouch] [--baseline FILE] [FRAMES|-]\n"
    "\n"
    "Each frame line with a pose is one sample. Prints {\"ok\": true, \"baseline\": {...}} or\n"
    "{\"ok\": false, \"reason\": \"not-visible\"|\"moving\"|\"not-facing\"}. --baseline is the\n"
    "baseline held before the capture (required for a slouch capture).\n"
    "A frame line's t is milliseconds, 0 to 1e13; a line longer than 4 MiB is refused.\n";

}  // namespace

// Exit status 2 when the baseline file or the frame stream cannot be read; a capture that fails
// still exits 0 and reports ok false.
int runCalibrate(Args args) {
    std::string baselinePath;
    std::string input;
    // Without --mode the capture is a good-posture one.
    bool slouch = false;
    CLI::App app;
    app.add_option("--baseline", baselinePath);
    app.add_option_function<std::string>("--mode", [&](const std::string& mode) {
        if (mode != "good" && mode != "slouch") {
            rejectValue("--mode must be good or slouch, not " + quotedName(mode));
        }
        slouch = mode == "slouch";
    });
    app.add_option("FRAMES", input);
    if (auto exit = parseCommandLine(app, "calibrate", kUsage, args)) return *exit;
    std::optional<Baseline> previous;
    if (!baselinePath.empty()) {
        auto b = readBaselineFile(baselinePath);
        if (!b) {
            printError("calibrate", b.error().message);
            return 2;
        }
        previous = std::move(*b);
    }

    // Three parallel lists, one entry per sample at the same index; a line without a pose adds to
    // none of them.
    std::vector<PoseFrame> frames;
    std::vector<std::optional<HeadPose>> poses;
    std::vector<std::optional<double>> eyes;
    const auto r = forEachFrame(input, [&](std::size_t, FrameRecord&& frame) -> Result<void> {
        if (!frame.pose) return {};
        frames.push_back(std::move(*frame.pose));
        const auto face = frame.face ? faceReadingFrom(*frame.face) : std::nullopt;
        // A missing or unreadable face still adds an empty entry, so the lists stay aligned with
        // frames.
        poses.push_back(face ? std::optional<HeadPose>(face->pose) : std::nullopt);
        eyes.push_back(face ? face->ear : std::nullopt);
        return {};
    });
    if (!r) {
        printError("calibrate", r.error().message);
        return 2;
    }

    // The engine starts from the earlier baseline, or from none when --baseline was not given.
    PostureEngine engine(previous);
    const CalibrationOutcome outcome =
        slouch ? engine.calibrateSlouch(frames, poses) : engine.calibrateGood(frames, poses, eyes);
    Json out = Json::object();
    out["ok"] = outcome.ok;
    if (outcome.ok && engine.baseline()) {
        out["baseline"] = baselineToJson(*engine.baseline());
    } else {
        // Not-visible is reported when the outcome names no reason.
        out["reason"] = std::string(
            calibrationFailureReason(outcome.reason.value_or(CalibrationFailure::NotVisible)));
    }
    printJsonLine(out);
    return finishOutput("calibrate", 0);
}

}  // namespace trellan::cli
