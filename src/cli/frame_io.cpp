/*
 * Reads landmark frame lines and baseline files, and writes frames back out as JSON. forEachLine
 * splits a file or standard input into lines using fixed 64 KiB reads. forEachFrame passes each
 * non-blank line to parseFrameLine, which runs parseJson and then parseFrame; parseFrame checks
 * "t", "pose" and "face" and fills a FrameRecord, using parsePoint for each landmark. frameToJson
 * writes the same layout back. Failures come back as Result errors tagged "shape", "parse" or
 * "io", and forEachFrame adds the line number to the message.
 */
#include "cli/frame_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/json_text.h"
#include "cli/input_file.h"

namespace trellan::cli {

namespace {

using Json = nlohmann::ordered_json;

// Every malformed-field error is tagged "shape", which separates a badly shaped frame from text
// that is not JSON ("parse") or a failed read ("io").
Unexpected<Error> shapeError(const std::string& message) {
    return unexpected("shape", message);
}

// is_number is tested first, so a string or a bool never reaches get<double>; NaN and infinities
// are refused as well.
bool isFiniteNumber(const Json& v) {
    return v.is_number() && std::isfinite(v.get<double>());
}

// Accepts 2 or 3 entries, or up to 4 when withVisibility is set; a missing z keeps the value a
// default-constructed Landmark holds.
Result<Landmark> parsePoint(const Json& v, const std::string& where, bool withVisibility) {
    const std::size_t maxSize = withVisibility ? 4 : 3;
    if (!v.is_array() || v.size() < 2 || v.size() > maxSize) {
        return shapeError(where + " must be an array of " +
                          (withVisibility ? "x, y, z and visibility" : "x, y and z"));
    }
    Landmark l;
    // Pointers to the three coordinates let one loop fill x, y and z in order. The loop runs to
    // min(size, 3), so [1, 2] sets only x and y, and a fourth entry is handled separately below.
    double* coords[] = {&l.x, &l.y, &l.z};
    for (std::size_t i = 0; i < std::min<std::size_t>(v.size(), 3); ++i) {
        if (!isFiniteNumber(v[i]))
            return shapeError(where + "[" + std::to_string(i) + "] must be a finite number");
        *coords[i] = v[i].get<double>();
    }
    // Visibility is set only when a fourth entry exists and is not null, so [1, 2, 3, null] leaves
    // it empty and frameToJson writes it back as null.
    if (withVisibility && v.size() == 4 && !v[3].is_null()) {
        if (!isFiniteNumber(v[3]))
            return shapeError(where + "[3] (visibility) must be a number or null");
        l.visibility = v[3].get<double>();
    }
    return l;
}

}  // namespace

// "t" is required, "pose" and "face" may be absent or null, and any other keys are ignored.
Result<FrameRecord> parseFrame(const Json& value) {
    if (!value.is_object()) return shapeError("a frame must be a JSON object");
    FrameRecord r;
    const auto t = value.find("t");
    // A time outside this range would stop the coach's clock: past 2^53 ms adding a tick no
    // longer changes it, and past 2^63 it no longer converts to whole milliseconds.
    if (t == value.end() || !isFiniteNumber(*t) || t->get<double>() < 0 ||
        t->get<double>() > kMaxFrameTimeMs) {
        return shapeError("\"t\" must be a finite number of milliseconds from 0 to 1e13");
    }
    // Keeps "t" as given, so an integer stays an integer when echoed, next to its double value
    // used for arithmetic.
    r.t = *t;
    r.timeMs = t->get<double>();

    const auto pose = value.find("pose");
    if (pose != value.end() && !pose->is_null()) {
        if (!pose->is_array()) return shapeError("\"pose\" must be an array of landmarks or null");
        PoseFrame frame;
        frame.reserve(pose->size());
        for (std::size_t i = 0; i < pose->size(); ++i) {
            // TRY returns the first bad landmark's error at once, naming its index, for example
            // "pose[3][1] must be a finite number".
            auto l = TRY(parsePoint((*pose)[i], "pose[" + std::to_string(i) + "]", true));
            frame.push_back(l);
        }
        // An empty pose array is treated the same as null, so the record holds no pose.
        if (!frame.empty()) r.pose = std::move(frame);
    }

    const auto face = value.find("face");
    if (face != value.end() && !face->is_null()) {
        if (!face->is_object()) return shapeError("\"face\" must be an object or null");
        FaceDetection detection;
        const auto matrix = face->find("matrix");
        if (matrix != face->end() && !matrix->is_null()) {
            // The size is checked before the loop, so indexing 0..15 below never goes past the
            // array.
            if (!matrix->is_array() || matrix->size() != 16) {
                return shapeError("\"face.matrix\" must be an array of 16 numbers");
            }
            FaceMatrix m{};
            for (std::size_t i = 0; i < 16; ++i) {
                if (!isFiniteNumber((*matrix)[i])) {
                    return shapeError("\"face.matrix\"[" + std::to_string(i) +
                                      "] must be a finite number");
                }
                m[i] = (*matrix)[i].get<double>();
            }
            detection.matrix = m;
        }
        const auto landmarks = face->find("landmarks");
        if (landmarks != face->end() && !landmarks->is_null()) {
            if (!landmarks->is_array()) return shapeError("\"face.landmarks\" must be an array");
            FaceLandmarks points;
            points.reserve(landmarks->size());
            for (std::size_t i = 0; i < landmarks->size(); ++i) {
                auto l = TRY(parsePoint((*landmarks)[i],
                                        "face.landmarks[" + std::to_string(i) + "]", false));
                points.push_back(l);
            }
            detection.landmarks = std::move(points);
        }
        // A face object with neither a matrix nor landmarks still yields a detection; frameToJson
        // writes such a detection as "face": null.
        r.face = std::move(detection);
    }
    return r;
}

Result<FrameRecord> parseFrameLine(std::string_view line) {
    const auto value = parseJson(line);
    if (!value) return unexpected("parse", "not valid JSON");
    return parseFrame(*value);
}

// Follows parseFrame's layout: pose and face become null when absent, each pose point has four
// entries (visibility null when unknown), and each face point has three.
nlohmann::ordered_json frameToJson(double timeMs, const std::optional<PoseFrame>& pose,
                                   const std::optional<FaceDetection>& face) {
    Json out = Json::object();
    out["t"] = timeMs;
    if (pose) {
        Json points = Json::array();
        for (const auto& l : *pose) {
            points.push_back(
                Json::array({l.x, l.y, l.z, l.visibility ? Json(*l.visibility) : Json()}));
        }
        out["pose"] = std::move(points);
    } else {
        out["pose"] = nullptr;
    }
    if (face && (face->matrix || face->landmarks)) {
        Json f = Json::object();
        if (face->matrix) f["matrix"] = *face->matrix;
        if (face->landmarks) {
            Json points = Json::array();
            for (const auto& l : *face->landmarks) points.push_back(Json::array({l.x, l.y, l.z}));
            f["landmarks"] = std::move(points);
        }
        out["face"] = std::move(f);
    } else {
        out["face"] = nullptr;
    }
    return out;
}

Result<void> forEachFrame(const std::string& path,
                          const std::function<Result<void>(std::size_t, FrameRecord&&)>& onFrame) {
    // forEachLine counts blank lines too, so the number in a message matches the line in the file.
    return forEachLine(path, [&](std::size_t number, std::string_view line) -> Result<void> {
        auto frame = parseFrameLine(line);
        if (!frame) {
            Error e = frame.error();
            // Only the message is prefixed; the error's tag and kind stay as the parser set them.
            e.message = "line " + std::to_string(number) + ": " + e.message;
            return unexpected(std::move(e));
        }
        return onFrame(number, std::move(*frame));
    });
}

Result<void> forEachLine(const std::string& path,
                         const std::function<Result<void>(std::size_t, std::string_view)>& onLine) {
    const bool standardInput = path.empty() || path == "-";
    const std::string name = standardInput ? std::string("standard input") : quotedName(path);
    int fd = STDIN_FILENO;
    if (!standardInput) {
        // Checked before opening, so a folder or an unsuitable special file is refused with a
        // message instead of being opened.
        TRY(checkInputPath(path, "frames", FileKind::Stream));
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return unexpected(ErrorKind::Io, "io",
                              "cannot read " + name + ": " + std::strerror(errno));
    }
    // Closes the descriptor on every return below, except standard input, which is not opened
    // here.
    struct Closer {
        int fd;
        bool owned;
        ~Closer() {
            if (owned) ::close(fd);
        }
    } closer{fd, !standardInput};

    // Lines are cut from fixed-size reads, so an endless line costs at most the bound.
    std::string line;
    std::size_t number = 1;
    // Strips one trailing CR so CRLF files parse. It skips lines of only spaces and tabs without
    // calling onLine, and always advances the number so blank lines still count.
    auto finishLine = [&]() -> Result<void> {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Result<void> r;
        if (line.find_first_not_of(" \t") != std::string::npos) r = onLine(number, line);
        line.clear();
        ++number;
        return r;
    };
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is retried rather than reported.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            return unexpected(ErrorKind::Io, "io",
                              "read error in " + name + ": " + std::strerror(errno));
        }
        if (n == 0) break;
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        while (!chunk.empty()) {
            const std::size_t end = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, end);
            // The bound is checked before appending, so the buffer never grows past
            // kMaxFrameLineBytes; the message gives the bound in whole MiB, 4 for the current
            // value.
            if (line.size() + piece.size() > kMaxFrameLineBytes) {
                return unexpected("shape", "line " + std::to_string(number) + " is longer than " +
                                               std::to_string(kMaxFrameLineBytes / (1024 * 1024)) +
                                               " MiB");
            }
            line.append(piece);
            // With no newline left in the chunk, the partial line waits for the next read.
            if (end == std::string_view::npos) break;
            if (auto r = finishLine(); !r) return r;
            chunk.remove_prefix(end + 1);
        }
    }
    // A last line without a final newline is still passed to onLine.
    if (!line.empty()) return finishLine();
    return {};
}

Result<Baseline> readBaselineFile(const std::string& path) {
    // A baseline record is well under a kilobyte; the output of calibrate a little more.
    constexpr std::size_t kMaxBaselineBytes = 1024 * 1024;
    // The size cap is applied while reading, so an oversized file fails before any JSON parsing.
    auto text = TRY(readSmallFile(path, "baseline file", kMaxBaselineBytes));
    auto value = parseJson(text);
    if (!value)
        return unexpected("parse", "baseline file " + quotedName(path) + " is not valid JSON");
    // Accepts three shapes. An object with "baseline" and "ok" (calibrate output) yields its
    // "baseline" member, a non-empty array yields its first element, and anything else is tried as
    // a baseline directly.
    const Json* candidate = &*value;
    if (candidate->is_object() && candidate->contains("baseline") && candidate->contains("ok")) {
        candidate = &(*candidate)["baseline"];
    } else if (candidate->is_array() && !candidate->empty()) {
        candidate = &(*candidate)[0];
    }
    auto b = baselineFromJson(*candidate);
    // A value that converts but fails isValidBaseline gets the same message as one that does not
    // convert.
    if (!b || !isValidBaseline(*b)) {
        return unexpected("shape",
                          "baseline file " + quotedName(path) +
                              " does not hold a baseline (seven finite reference measurements)");
    }
    return *b;
}

}  // namespace trellan::cli
