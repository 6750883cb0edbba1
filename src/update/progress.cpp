/*
 * Turns download events into the JSON the interface reads, parses Content-Length, and folds events
 * into a shown percentage. A DownloadProgress keeps its total, its received count and its last
 * reported value across calls.
 */
#include "update/progress.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace trellan::update {

nlohmann::json toJson(const UpdateProgressEvent& event) {
    if (const auto* s = std::get_if<Started>(&event)) {
        // An unknown length is sent as JSON null rather than omitted.
        nlohmann::json length = nullptr;
        if (s->contentLength) length = *s->contentLength;
        return {{"event", "Started"}, {"data", {{"contentLength", length}}}};
    }
    if (const auto* p = std::get_if<Progress>(&event))
        return {{"event", "Progress"}, {"data", {{"chunkLength", p->chunkLength}}}};
    return {{"event", "Finished"}};
}

std::optional<std::uint64_t> parseContentLength(std::string_view header) {
    while (!header.empty() && (header.front() == ' ' || header.front() == '\t'))
        header.remove_prefix(1);
    while (!header.empty() && (header.back() == ' ' || header.back() == '\t'))
        header.remove_suffix(1);
    // The value must begin with a digit, and from_chars must consume all of it. So "12abc" gives
    // none, and so does a value above 2^64-1, which from_chars reports as out of range.
    if (header.empty() || header.front() < '0' || header.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(header.data(), header.data() + header.size(), value);
    if (ec != std::errc() || end != header.data() + header.size()) return std::nullopt;
    return value;
}

std::optional<int> DownloadProgress::onEvent(const UpdateProgressEvent& event) {
    if (const auto* s = std::get_if<Started>(&event)) {
        m_total = s->contentLength.value_or(0);
        return std::nullopt;
    }
    const auto* p = std::get_if<Progress>(&event);
    // While the total is 0 (unknown, or before any Started), chunks are neither counted nor
    // reported.
    if (!p || m_total == 0) return std::nullopt;
    m_received += p->chunkLength;
    // The interface computes this in floating point; the same arithmetic gives the same
    // figures (29 of 100 bytes shows 28, as it does there).
    const double fraction = static_cast<double>(m_received) / static_cast<double>(m_total);
    // For example, 50 of 200 bytes gives 25, and 100 of 100 is capped at 99. Because m_last starts
    // at -1, the first value is always reported, even 0.
    const int percent = static_cast<int>(std::min(99.0, std::floor(fraction * 100.0)));
    if (percent == m_last) return std::nullopt;
    m_last = percent;
    return percent;
}

}  // namespace trellan::update
