// Frame lines come from files and pipes: any bytes must parse or fail cleanly, and a frame
// that parses has a time the coach's clock can run on, whatever number the line gave.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/frame_io.h"
#include "base/json_text.h"

namespace {

void checkFrame(const trellan::Result<trellan::cli::FrameRecord>& frame) {
    if (!frame) return;
    if (!std::isfinite(frame->timeMs) || frame->timeMs < 0 ||
        frame->timeMs > trellan::cli::kMaxFrameTimeMs) {
        std::abort();
    }
    if (frame->face) (void)trellan::faceReadingFrom(*frame->face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkFrame(trellan::cli::parseFrameLine(text));

    // The first bytes as a time and a jump from it: finite, huge, negative, NaN and infinite
    // values all reach the reader, written as JSON would carry them.
    if (size >= 16) {
        double t = 0, jump = 0;
        std::memcpy(&t, data, sizeof t);
        std::memcpy(&jump, data + 8, sizeof jump);
        for (const double value : {t, t + jump, std::ldexp(t, 40), -t}) {
            std::string line = "{\"t\":";
            if (std::isnan(value)) {
                line += "NaN";
            } else if (std::isinf(value)) {
                line += value > 0 ? "1e400" : "-1e400";
            } else {
                char number[64];
                std::snprintf(number, sizeof number, "%.17g", value);
                line += number;
            }
            line += ",\"pose\":null,\"face\":null}";
            checkFrame(trellan::cli::parseFrameLine(line));
        }
    }
    return 0;
}
