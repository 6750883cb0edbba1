#pragma once
// Frame lines: one JSON object per line holding the landmarkers' output for one frame.
//   {"t": ms, "pose": [[x, y, z, visibility|null], ...] | null,
//    "face": null | {"matrix": [16 numbers, column-major], "landmarks": [[x, y, z], ...]}}

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/output.h"
#include "engine/analysis.h"
#include "engine/baseline.h"
#include "base/result.h"

namespace trellan::cli {

// The range of a frame line's "t": milliseconds from 0 to about 317 years, so epoch times fit
// and every time stays exact when the coach's clock adds its 150 ms ticks to it.
inline constexpr double kMaxFrameTimeMs = 1e13;

// The longest frame line read. A line with 33 pose and 478 face landmarks is about 40 KB.
inline constexpr std::size_t kMaxFrameLineBytes = 4 * 1024 * 1024;

struct FrameRecord {
    nlohmann::ordered_json t;  // the time exactly as given, echoed in outputs
    double timeMs = 0;
    std::optional<PoseFrame> pose;  // none when null or empty
    std::optional<FaceDetection> face;
};

Result<FrameRecord> parseFrame(const nlohmann::ordered_json& value);
Result<FrameRecord> parseFrameLine(std::string_view line);

// The frame line of a detection, in the format above.
nlohmann::ordered_json frameToJson(double timeMs, const std::optional<PoseFrame>& pose,
                                   const std::optional<FaceDetection>& face);

// Calls `onLine(lineNumber, text)` for each non-blank line of `path` ("-" or empty for
// standard input; a pipe or FIFO is read like a file). Stops and returns the callback's
// error, or an error when the file cannot be read, is a folder, or holds a line longer than
// kMaxFrameLineBytes (the line is never read whole).
Result<void> forEachLine(const std::string& path,
                         const std::function<Result<void>(std::size_t, std::string_view)>& onLine);

// Calls `onFrame(lineNumber, frame)` for each frame line of `path`, read as forEachLine
// reads; a line that is not a frame stops it with an error naming the line.
Result<void> forEachFrame(const std::string& path,
                          const std::function<Result<void>(std::size_t, FrameRecord&&)>& onFrame);

// Reads a baseline from a file: a baseline object, a stored record (array), or the output
// of `trellan-cli calibrate`.
Result<Baseline> readBaselineFile(const std::string& path);

}  // namespace trellan::cli
