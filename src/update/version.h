#pragma once
// Semantic versions (semver 2.0.0) as release manifests write them.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace trellan::update {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> preRelease;  // dot-separated identifiers after '-'
    std::vector<std::string> build;       // after '+'; never affects precedence
};

// Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]". Leading letters 'v' are ignored ("v1.2.3" reads as
// "1.2.3"). Fails with code "version" and a message naming the text and the rule it breaks.
Result<Version> parseVersion(std::string_view text);

// Precedence as semver orders releases: build metadata is ignored, a pre-release is lower
// than its release, pre-release identifiers compare numerically or in ASCII order.
std::strong_ordering comparePrecedence(const Version& a, const Version& b);

// Whether `candidate` has higher precedence than `current`. Fails when either is not a
// version.
Result<bool> isNewer(std::string_view candidate, std::string_view current);

// The canonical text ("1.2.3-beta.1+build.5").
std::string toString(const Version& v);

}  // namespace trellan::update
