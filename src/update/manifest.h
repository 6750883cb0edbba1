#pragma once
// The update manifest (`UpdateManifest`) and what one answer of the update endpoint means.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "update/version.h"

namespace trellan::update {

// The target key this build reads from a manifest's `platforms`.
inline constexpr std::string_view kTargetKey = "linux-x86_64";
// A manifest is a small file; anything larger is refused before parsing.
inline constexpr std::size_t kMaxManifestBytes = 1 << 20;

struct ManifestPlatformEntry {
    std::string url;
    std::string signature;  // base64 of the minisign signature file's text
};

struct UpdateManifest {
    std::string version;  // as written, leading 'v' included
    Version parsedVersion;
    std::optional<std::string> notes;
    std::optional<std::string> pubDate;  // RFC 3339 date-time with offset
    std::optional<std::map<std::string, ManifestPlatformEntry>> platforms;
    std::optional<std::string> url;
    std::optional<std::string> signature;
    nlohmann::ordered_json rawJson;
};

// Reads a manifest. Required: `version` (a string holding a semantic version). Optional,
// absent or null: `notes`, `pub_date`, `platforms` (an object whose every member has string
// `url` and `signature`), top-level `url` and `signature` (strings). Unknown members are
// ignored. Fails with code "manifest" and a message naming the field and what it must be.
Result<UpdateManifest> parseManifest(std::string_view body);

// What a successful check gives when the release is newer.
struct AvailableUpdate {
    std::string currentVersion;
    std::string version;
    std::optional<std::string> date;  // `pub_date`
    std::optional<std::string> body;  // `notes`
    std::string url;                  // the release archive for this target
    std::string signature;
    nlohmann::ordered_json rawJson;
};

// The archive address and signature of `kTargetKey`: from `platforms` when present, else the
// top-level `url` and `signature`. Fails with code "platform" naming the missing entry or
// field.
Result<ManifestPlatformEntry> selectTarget(const UpdateManifest& manifest,
                                           std::string_view targetKey = kTargetKey);

using UpdateLog = std::function<void(std::string_view)>;

// One endpoint's HTTP answer judged as the check does; the caller handles transport errors.
// - not a 2xx status: logs "update endpoint did not respond with a successful status code"
//   and fails with "Could not fetch a valid release JSON from the remote" (code "status");
// - 204: logs "update endpoint returned 204 No Content", no update;
// - a body that is no manifest: logs and fails with "failed to deserialize update response: "
//   and the reason (code "manifest");
// - a version not newer than `currentVersion`: no update;
// - otherwise the update, or the failure of `selectTarget`.
Result<std::optional<AvailableUpdate>> readCheckResponse(int status, std::string_view body,
                                                         std::string_view currentVersion,
                                                         const UpdateLog& log = {},
                                                         std::string_view targetKey = kTargetKey);

}  // namespace trellan::update
