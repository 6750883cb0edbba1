// trellan-cli replay: scores a recorded landmark stream against a baseline, frame by frame,
// through the same analysis the live coach runs after its landmarkers.

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/frame_io.h"
#include "engine/posture_engine.h"

namespace trellan::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kUsage =
    "usage: trellan-cli replay --baseline FILE [--strictness relaxed|standard|strict] [FRAMES|-]\n"
    "\n"
    "Reads frame lines (as 'trellan-cli detect' prints them) from FRAMES or standard input and\n"
    "prints one result line per frame: {\"t\", \"status\": \"ok\"|\"no-pose\"|\"too-far\", ...}.\n"
    "A frame line's t is milliseconds, 0 to 1e13; a line longer than 4 MiB is refused.\n";

Json metricsToJson(const PerMetric<double>& values) {
    Json out = Json::object();
    for (Metric m : kMetrics) out[std::string(metricKey(m))] = values[m];
    return out;
}

}  // namespace

std::optional<double> strictnessScale(std::string_view name) {
    if (name == "relaxed") return 1.35;
    if (name == "standard") return 1.0;
    if (name == "strict") return 0.7;
    return std::nullopt;
}

Json outcomeToJson(const Json& t, const AnalysisOutcome& outcome) {
    Json out = Json::object();
    out["t"] = t;
    out["status"] = std::string(analysisStatusName(outcome.status));
    if (outcome.status != AnalysisStatus::Ok || !outcome.result) return out;
    const PostureReading& r = *outcome.result;
    out["score"] = r.score;
    out["classification"] = postureClassName(r.classification);
    out["components"] = metricsToJson(r.components);
    out["deviations"] = metricsToJson(r.deviations);
    if (r.headPose) {
        out["headPose"] = Json{
            {"pitch", r.headPose->pitch}, {"yaw", r.headPose->yaw}, {"roll", r.headPose->roll}};
    } else {
        out["headPose"] = nullptr;
    }
    out["ear"] = r.ear ? Json(*r.ear) : Json();
    return out;
}

int runReplay(Args args) {
    std::string baselinePath;
    std::string input;
    double scale = 1.0;
    CLI::App app;
    app.add_option("--baseline", baselinePath)->required();
    app.add_option_function<std::string>("--strictness", [&](const std::string& name) {
        const auto s = strictnessScale(name);
        if (!s)
            rejectValue("--strictness must be relaxed, standard or strict, not " +
                        quotedName(name));
        scale = *s;
    });
    app.add_option("FRAMES", input);
    if (auto exit = parseCommandLine(app, "replay", kUsage, args)) return *exit;

    auto baseline = readBaselineFile(baselinePath);
    if (!baseline) {
        printError("replay", baseline.error().message);
        return 2;
    }
    PostureEngine engine(*baseline);
    engine.setToleranceScale(scale);

    const auto r = forEachFrame(input, [&](std::size_t, FrameRecord&& frame) -> Result<void> {
        const auto outcome = TRY(engine.analyzeLandmarks(
            frame.pose, frame.timeMs, [&]() -> Result<std::optional<FaceReading>> {
                return frame.face ? faceReadingFrom(*frame.face) : std::nullopt;
            }));
        printJsonLine(outcomeToJson(frame.t, outcome));
        return {};
    });
    if (!r) {
        printError("replay", r.error().message);
        return finishOutput("replay", 2);
    }
    return finishOutput("replay", 0);
}

}  // namespace trellan::cli
