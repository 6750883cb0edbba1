/*
 * Reads semver text into Version, orders versions by semver precedence and writes them back as
 * text. parseVersion works from the right: it strips leading 'v's, cuts build metadata at the
 * first '+', then the pre-release at the first '-' of what is left, and requires three numeric
 * core parts. comparePrecedence works on parsed values only. isNewer parses both strings first and
 * fails if either does not parse. toString joins the parts again, so "v1.2.3" comes back as
 * "1.2.3".
 */
#include "update/version.h"

#include <algorithm>
#include <charconv>

namespace trellan::update {
namespace {

bool isDigits(std::string_view s) {
    // An empty string is not digits, so an empty core part such as the middle of "1..3" fails
    // readNumber.
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifierChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

Unexpected<Error> fail(std::string_view text, std::string_view why) {
    return unexpected("version", "version \"" + std::string(text) + "\" " + std::string(why));
}

// Semver forbids leading zeros in numbers so that each version has one spelling.
bool readNumber(std::string_view s, std::uint64_t& out) {
    // A lone "0" is accepted, but "01" is not.
    if (!isDigits(s) || (s.size() > 1 && s[0] == '0')) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars reports out of range past 2^64 - 1, so "18446744073709551616" fails instead of
    // wrapping around.
    return ec == std::errc() && end == s.data() + s.size();
}

// Empty pieces are kept: "a..b" splits to "a", "", "b", and "" to one empty piece, so callers see
// them and can reject them.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t pos = s.find(sep, start);
        parts.push_back(s.substr(start, pos == std::string_view::npos ? pos : pos - start));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return parts;
}

std::string join(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) {
        if (!out.empty()) out += '.';
        out += id;
    }
    return out;
}

}  // namespace

Result<Version> parseVersion(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == 'v') rest.remove_prefix(1);
    Version v;
    std::string_view buildPart;
    // The '+' is split off first, so a hyphen in build metadata, as in "1.2.3+build-7", is not
    // read as a pre-release.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        buildPart = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
        for (const auto id : split(buildPart, '.')) {
            if (id.empty() || !std::all_of(id.begin(), id.end(), isIdentifierChar))
                return fail(text, "has an empty or invalid build identifier");
            v.build.emplace_back(id);
        }
    }
    // Only the first '-' starts the pre-release, so "1.2.3-rc-1" has the single identifier "rc-1".
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        for (const auto id : split(rest.substr(dash + 1), '.')) {
            if (id.empty() || !std::all_of(id.begin(), id.end(), isIdentifierChar))
                return fail(text, "has an empty or invalid pre-release identifier");
            // Only all-digit identifiers are checked here: "01" fails, while "0a" is allowed.
            if (isDigits(id) && id.size() > 1 && id[0] == '0')
                return fail(text, "has a numeric pre-release identifier with a leading zero");
            v.preRelease.emplace_back(id);
        }
        rest = rest.substr(0, dash);
    }
    const auto core = split(rest, '.');
    if (core.size() != 3) return fail(text, "is not MAJOR.MINOR.PATCH");
    if (!readNumber(core[0], v.major) || !readNumber(core[1], v.minor) ||
        !readNumber(core[2], v.patch))
        return fail(text, "needs whole numbers without leading zeros, at most 2^64 - 1");
    return v;
}

std::strong_ordering comparePrecedence(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release outranks its own pre-releases.
    if (a.preRelease.empty() || b.preRelease.empty())
        return a.preRelease.empty() <=> b.preRelease.empty();
    const std::size_t n = std::min(a.preRelease.size(), b.preRelease.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& x = a.preRelease[i];
        const std::string& y = b.preRelease[i];
        const bool xNum = isDigits(x);
        const bool yNum = isDigits(y);
        if (xNum && yNum) {
            // No leading zeros, so the longer digit string is the larger number.
            if (auto c = x.size() <=> y.size(); c != 0) return c;
            if (auto c = x.compare(y) <=> 0; c != 0) return c;
        } else if (xNum != yNum) {
            // A numeric identifier ranks below an alphanumeric one: "1" < "alpha".
            return xNum ? std::strong_ordering::less : std::strong_ordering::greater;
        } else if (auto c = x.compare(y) <=> 0; c != 0) {
            return c;
        }
    }
    // When all shared identifiers are equal, the longer list wins: "alpha" < "alpha.1".
    return a.preRelease.size() <=> b.preRelease.size();
}

Result<bool> isNewer(std::string_view candidate, std::string_view current) {
    auto c = TRY(parseVersion(candidate));
    auto r = TRY(parseVersion(current));
    // Build metadata plays no part, so "1.0.0+2" is not newer than "1.0.0+1".
    return comparePrecedence(c, r) > 0;
}

std::string toString(const Version& v) {
    std::string out = std::to_string(v.major);
    out += '.';
    out += std::to_string(v.minor);
    out += '.';
    out += std::to_string(v.patch);
    if (!v.preRelease.empty()) {
        out += '-';
        out += join(v.preRelease);
    }
    if (!v.build.empty()) {
        out += '+';
        out += join(v.build);
    }
    return out;
}

}  // namespace trellan::update
