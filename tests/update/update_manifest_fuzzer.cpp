// Any endpoint answer is judged without crashing: an update names this target's address and
// signature and a version newer than the running one; failures carry a named code.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trellan::update;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto r = readCheckResponse(200, body, "0.6.0");
    if (!r) {
        const auto& code = r.error().code;
        if (code != "manifest" && code != "platform") std::abort();
        return 0;
    }
    if (!r->has_value()) return 0;
    const AvailableUpdate& u = **r;
    const auto newer = isNewer(u.version, "0.6.0");
    if (!newer || !*newer || u.url.empty()) std::abort();
    return 0;
}
