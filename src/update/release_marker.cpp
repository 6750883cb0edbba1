/*
 * Lists an installation folder's entries in the marker's "K PATH" form and compares them with the
 * marker the release wrote. checkReleaseMarker reads the marker into a set, builds the actual
 * listing with listReleaseTree, and reports the first entry that is present but unlisted, or
 * listed but absent.
 */
#include "update/release_marker.h"

#include <algorithm>
#include <fstream>
#include <set>

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

// A list longer than any release is not read to its end.
constexpr std::size_t kMaxMarkerLines = 200000;

Unexpected<Error> foreign(const fs::path& dir, const std::string& why) {
    return unexpected("foreign", dir.string() + " was not made by a Trellan release (" + why +
                                     "); only such a folder is replaced by an update");
}

}  // namespace

Result<std::vector<std::string>> listReleaseTree(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    // Links to folders are not followed, since the options are none. The loop stops at the first
    // error.
    fs::recursive_directory_iterator it(dir, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(dir);
        // The marker is left out so that it need not list itself.
        if (relative == kReleaseMarker) continue;
        const fs::file_status st = it->symlink_status(ec);
        if (ec) break;
        const char kind = fs::is_symlink(st)        ? 'l'
                          : fs::is_directory(st)    ? 'd'
                          : fs::is_regular_file(st) ? 'f'
                                                    : '?';
        out.push_back(std::string(1, kind) + " " + relative.string());
        // The scan stops at kMaxMarkerLines+1 distinct entries. A marker holds at most
        // kMaxMarkerLines lines, so a tree that large can never match.
        if (out.size() > kMaxMarkerLines) break;
    }
    if (ec) return foreign(dir, "it cannot be read: " + ec.message());
    // Sorting with string comparison gives bytewise order.
    std::sort(out.begin(), out.end());
    return out;
}

Result<void> checkReleaseMarker(const fs::path& dir) {
    const fs::path marker = dir / kReleaseMarker;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(marker, ec)))
        return foreign(dir, "it has no " + std::string(kReleaseMarker));
    std::ifstream in(marker);
    std::set<std::string> listed;
    // Empty lines are skipped, and a duplicated line counts once because the lines go into a set.
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (listed.size() >= kMaxMarkerLines) return foreign(dir, "its file list is too long");
        listed.insert(line);
    }
    if (in.bad()) return foreign(dir, "its file list cannot be read");
    auto actual = TRY(listReleaseTree(dir));
    const std::set<std::string> present(actual.begin(), actual.end());
    // Lines are "K PATH"; the messages name the path. Appended piece by piece: GCC 12 warns
    // wrongly about "text" + std::string.
    const auto pathOf = [](const std::string& line) {
        // min keeps substr in range for a line shorter than two characters.
        return line.substr(std::min<std::size_t>(2, line.size()));
    };
    // Extra entries are reported before missing ones. A file replaced by a link therefore shows
    // first as its new "l" entry not being among the release's files.
    for (const auto& line : present)
        if (!listed.count(line)) {
            std::string why = "\"";
            why += pathOf(line);
            why += "\" is not among the release's files";
            return foreign(dir, why);
        }
    for (const auto& line : listed)
        if (!present.count(line)) {
            std::string why = "the release's \"";
            why += pathOf(line);
            why += "\" is missing or changed";
            return foreign(dir, why);
        }
    return {};
}

}  // namespace trellan::update
