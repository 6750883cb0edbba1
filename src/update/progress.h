#pragma once
// Download progress: the `UpdateProgressEvent`s a download sends and the percentage the
// interface shows from them.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace trellan::update {

struct Started {
    std::optional<std::uint64_t> contentLength;  // none when the header is absent or unreadable
};
struct Progress {
    std::uint64_t chunkLength = 0;
};
struct Finished {};
using UpdateProgressEvent = std::variant<Started, Progress, Finished>;

// The event as the interface receives it: {"event": "Started", "data": {"contentLength": n}}.
nlohmann::json toJson(const UpdateProgressEvent& event);

// A "Content-Length" value as a whole number of bytes; none when it is not one.
std::optional<std::uint64_t> parseContentLength(std::string_view header);

// Folds the events into the percentage shown, 0–99: the total comes from "Started" (0 when
// unknown), each "Progress" adds its chunk while the total is known. `onEvent` gives the new
// percentage only when it changed, so the interface is told each value once. 100 is never
// shown: the download is not done until the install is.
class DownloadProgress {
public:
    std::optional<int> onEvent(const UpdateProgressEvent& event);

private:
    std::uint64_t m_total = 0;
    std::uint64_t m_received = 0;
    int m_last = -1;
};

}  // namespace trellan::update
