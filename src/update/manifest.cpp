/*
 * Validates a release manifest (JSON) and turns a check response into an optional available
 * update. parseManifest enforces a size cap, a required parseable version, optional string fields
 * with format checks, and an optional per-platform table. selectTarget picks the download URL and
 * signature for one platform, falling back to the top-level fields only when there is no table at
 * all. readCheckResponse combines these steps with the HTTP status and the version comparison,
 * logging failures through an optional callback.
 */
#include "update/manifest.h"

#include <cctype>

#include "base/json_text.h"

namespace trellan::update {
namespace {

using Json = nlohmann::ordered_json;

Unexpected<Error> bad(std::string message) {
    return unexpected("manifest", std::move(message));
}

// Reads an optional string member: absent and null are none; other types fail.
bool optionalString(const Json& obj, const char* key, std::optional<std::string>& out,
                    std::string& why) {
    // An absent key and an explicit null both leave out untouched and count as success.
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return true;
    if (!it->is_string()) {
        why = std::string("`") + key + "` must be a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Returns false rather than reading past the end, so callers can test positions before checking
// the length.
bool digitsAt(std::string_view s, std::size_t pos, std::size_t n) {
    if (pos + n > s.size()) return false;
    for (std::size_t i = pos; i < pos + n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// Assumes digitsAt has already confirmed the n characters at pos.
int numberAt(std::string_view s, std::size_t pos, std::size_t n) {
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// RFC 3339 date-time: "YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)". Field ranges are checked;
// the day against the month's longest (a leap second's 60 is allowed, as RFC 3339 does).
bool isRfc3339(std::string_view s) {
    // The length test of 20 covers "YYYY-MM-DDTHH:MM:SS" plus at least one zone character, which
    // makes the fixed indices up to 19 safe.
    if (!digitsAt(s, 0, 4) || s.size() < 20 || s[4] != '-' || !digitsAt(s, 5, 2) || s[7] != '-' ||
        !digitsAt(s, 8, 2) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') ||
        !digitsAt(s, 11, 2) || s[13] != ':' || !digitsAt(s, 14, 2) || s[16] != ':' ||
        !digitsAt(s, 17, 2))
        return false;
    // February allows 29 in every year, since only the month is known here.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int month = numberAt(s, 5, 2);
    const int day = numberAt(s, 8, 2);
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
    if (numberAt(s, 11, 2) > 23 || numberAt(s, 14, 2) > 59 || numberAt(s, 17, 2) > 60) return false;
    std::size_t pos = 19;
    // A fraction needs at least one digit: ".Z" fails, while ".5Z" passes.
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
        if (pos == start) return false;
    }
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) return pos + 1 == s.size();
    // A numeric offset must end the string exactly. For "+05:30", pos+6 equals the size, the hours
    // 5 are ≤23 and the minutes 30 are ≤59.
    if (pos + 6 != s.size() || (s[pos] != '+' && s[pos] != '-') || !digitsAt(s, pos + 1, 2) ||
        s[pos + 3] != ':' || !digitsAt(s, pos + 4, 2))
        return false;
    return numberAt(s, pos + 1, 2) <= 23 && numberAt(s, pos + 4, 2) <= 59;
}

bool isHttpUrl(std::string_view url) {
    std::string lower;
    for (char c : url.substr(0, 8))
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool https = lower.rfind("https://", 0) == 0;
    const bool http = lower.rfind("http://", 0) == 0;
    return (https && url.size() > 8) || (http && url.size() > 7);
}

}  // namespace

Result<UpdateManifest> parseManifest(std::string_view body) {
    // The size is checked before parsing, so an oversized body is never handed to the JSON parser.
    if (body.size() > kMaxManifestBytes)
        return bad("the manifest is " + std::to_string(body.size()) + " bytes, more than " +
                   std::to_string(kMaxManifestBytes));
    auto parsed = parseJson(body);
    if (!parsed) return bad("the manifest is not valid JSON");
    const Json& root = *parsed;
    if (!root.is_object()) return bad("the manifest must be a JSON object");

    UpdateManifest m;
    const auto version = root.find("version");
    if (version == root.end()) return bad("missing field `version`");
    if (!version->is_string()) return bad("`version` must be a string");
    m.version = version->get<std::string>();
    auto v = parseVersion(m.version);
    if (!v) return bad("`version`: " + v.error().message);
    // A version that fails to parse rejects the whole manifest, carrying parseVersion's message.
    m.parsedVersion = std::move(*v);

    std::string why;
    // Checks stop at the first failure, and why holds that field's message.
    if (!optionalString(root, "notes", m.notes, why) ||
        !optionalString(root, "pub_date", m.pubDate, why) ||
        !optionalString(root, "url", m.url, why) ||
        !optionalString(root, "signature", m.signature, why))
        return bad(why);
    if (m.pubDate && !isRfc3339(*m.pubDate))
        return bad("`pub_date` \"" + *m.pubDate + "\" is not an RFC 3339 date-time with offset");
    if (m.url && !isHttpUrl(*m.url)) return bad("`url` must be an http or https address");

    if (const auto platforms = root.find("platforms");
        platforms != root.end() && !platforms->is_null()) {
        // A null platforms member is treated like an absent one, and m.platforms stays empty.
        if (!platforms->is_object()) return bad("`platforms` must be an object");
        std::map<std::string, ManifestPlatformEntry> entries;
        for (const auto& [key, entry] : platforms->items()) {
            const std::string where = "`platforms." + key + "`";
            // The first bad entry rejects the whole manifest; entries before it are discarded.
            if (!entry.is_object()) return bad(where + " must be an object");
            const auto url = entry.find("url");
            const auto sig = entry.find("signature");
            if (url == entry.end() || !url->is_string())
                return bad(where + " needs a string `url`");
            if (sig == entry.end() || !sig->is_string())
                return bad(where + " needs a string `signature`");
            if (!isHttpUrl(url->get<std::string>()))
                return bad(where + ".url must be an http or https address");
            entries[key] = {url->get<std::string>(), sig->get<std::string>()};
        }
        m.platforms = std::move(entries);
    }
    // The move comes last because root refers into *parsed, and every earlier read goes through
    // it.
    m.rawJson = std::move(*parsed);
    return m;
}

Result<ManifestPlatformEntry> selectTarget(const UpdateManifest& manifest,
                                           std::string_view targetKey) {
    // A platforms table takes precedence. A missing key fails here even if top-level url and
    // signature exist.
    if (manifest.platforms) {
        const auto it = manifest.platforms->find(std::string(targetKey));
        if (it == manifest.platforms->end())
            return unexpected("platform", "the `platforms` object of the release JSON has no `" +
                                              std::string(targetKey) + "` entry");
        return it->second;
    }
    if (!manifest.url)
        return unexpected("platform", "the release JSON has no `platforms` and no `url` field");
    // The fallback needs both url and signature, and a missing one is named in the error.
    if (!manifest.signature)
        return unexpected("platform",
                          "the release JSON has no `platforms` and no `signature` field");
    return ManifestPlatformEntry{*manifest.url, *manifest.signature};
}

Result<std::optional<AvailableUpdate>> readCheckResponse(int status, std::string_view body,
                                                         std::string_view currentVersion,
                                                         const UpdateLog& log,
                                                         std::string_view targetKey) {
    // The log callback may be empty; in that case messages are dropped.
    const auto say = [&](std::string_view line) {
        if (log) log(line);
    };
    if (status < 200 || status > 299) {
        say("update endpoint did not respond with a successful status code");
        return unexpected("status", "Could not fetch a valid release JSON from the remote");
    }
    // 204 is the only 2xx status treated as "no update" before the body is read.
    if (status == 204) {
        say("update endpoint returned 204 No Content");
        return std::optional<AvailableUpdate>();
    }
    // An unparseable running version is returned as an error before the body is examined.
    auto current = TRY(parseVersion(currentVersion));
    auto manifest = parseManifest(body);
    if (!manifest) {
        const std::string message =
            "failed to deserialize update response: " + manifest.error().message;
        say(message);
        return unexpected("manifest", message);
    }
    // An equal or older release yields no update. This happens before selectTarget, so a missing
    // platform entry is not an error in that case.
    if (comparePrecedence(manifest->parsedVersion, current) <= 0)
        return std::optional<AvailableUpdate>();
    auto target = TRY(selectTarget(*manifest, targetKey));
    AvailableUpdate u;
    u.currentVersion = std::string(currentVersion);
    // The version is taken from the parsed form through toString, not from the raw manifest
    // string.
    u.version = toString(manifest->parsedVersion);
    u.date = manifest->pubDate;
    u.body = manifest->notes;
    u.url = std::move(target.url);
    u.signature = std::move(target.signature);
    u.rawJson = std::move(manifest->rawJson);
    return std::optional<AvailableUpdate>(std::move(u));
}

}  // namespace trellan::update
