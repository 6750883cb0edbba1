/*
 * Checks how version text is parsed, printed and ordered. parseVersion either gives a value whose
 * toString is the canonical text, or fails with the code "version" and a message that quotes the
 * input. isNewer parses both of its arguments before it compares them.
 */
#include "update/version.h"

#include <gtest/gtest.h>

#include <vector>

namespace trellan::update {
namespace {

// Any number of lowercase leading v's is dropped, and pre-release and build parts are kept as
// written. The last case is the largest major accepted, because the next integer up is refused
// below.
TEST(Version, ReadsFieldsAndIgnoresLeadingV) {
    struct Case {
        const char* text;
        const char* canonical;
    };
    const Case cases[] = {
        {"0.6.0", "0.6.0"},
        {"v0.6.0", "0.6.0"},
        {"vv1.2.3", "1.2.3"},
        {"1.0.0-alpha.1", "1.0.0-alpha.1"},
        {"1.0.0-0.3.7", "1.0.0-0.3.7"},
        {"1.0.0-x-y-z.--", "1.0.0-x-y-z.--"},
        {"1.0.0+20130313144700", "1.0.0+20130313144700"},
        {"1.0.0-beta+exp.sha.5114f85", "1.0.0-beta+exp.sha.5114f85"},
        {"1.0.0+001", "1.0.0+001"},
        {"18446744073709551615.0.0", "18446744073709551615.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parseVersion(c.text);
        ASSERT_TRUE(v) << v.error().message;
        EXPECT_EQ(toString(*v), c.canonical);
    }
}

// Covers missing and extra fields, leading zeros in numeric fields and numeric pre-release
// identifiers, empty identifiers, disallowed characters, surrounding spaces, an uppercase V, an
// oversized major and a second plus sign.
TEST(Version, RefusesMalformedTexts) {
    const char* const cases[] = {
        "",
        "v",
        "1",
        "1.2",
        "1.2.3.4",
        "01.2.3",
        "1.02.3",
        "1.2.03",
        "1.2.3-",
        "1.2.3-a..b",
        "1.2.3-01",
        "1.2.3+",
        "1.2.3+a..b",
        "1.2.3-a_b",
        " 1.2.3",
        "1.2.3 ",
        "V1.2.3",
        "-1.2.3",
        "1.2.x",
        "18446744073709551616.0.0",
        "1.2.3-beta+b+c",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const auto v = parseVersion(text);
        ASSERT_FALSE(v);
        EXPECT_EQ(v.error().code, "version");
        // The message holds the input inside double quotes, so even the empty text shows as a pair
        // of quotes.
        EXPECT_NE(v.error().message.find(std::string("\"") + text + "\""), std::string::npos);
    }
}

// The ordered list semver itself gives, plus numeric fields compared as numbers.
TEST(Version, PrecedenceFollowsTheSemverList) {
    const std::vector<const char*> ordered = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
        "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
        "1.0.0-rc.1",  "1.0.0",         "1.0.1",
        "1.1.0-rc.1",  "1.1.0",         "1.2.0",
        "1.10.0",      "2.0.0",         "10.0.0",
    };
    // Every ordered pair is compared, the diagonal included, so no version is newer than itself
    // and each later entry beats every earlier one.
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            SCOPED_TRACE(std::string(ordered[i]) + " vs " + std::string(ordered[j]));
            const auto newer = isNewer(ordered[i], ordered[j]);
            ASSERT_TRUE(newer);
            EXPECT_EQ(*newer, i > j);
        }
}

// Build metadata plays no part, and a pre-release ranks below its release. Numeric identifiers
// rank below alphanumeric ones and compare by value, while alphanumeric ones compare in ASCII
// order, so "Beta" sorts before "alpha".
TEST(Version, IsNewerAsTheUpdateCheckUsesIt) {
    struct Case {
        const char* name;
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"equal with a leading v", "v0.6.0", "0.6.0", false},
        {"pre-release of the next patch", "0.6.1-beta.1", "0.6.0", true},
        {"pre-release of the running version", "0.6.0-rc.1", "0.6.0", false},
        {"build metadata alone", "0.6.0+build.7", "0.6.0", false},
        {"older", "0.5.9", "0.6.0", false},
        {"numeric pre-release below alphanumeric", "1.0.0-1", "1.0.0-a", false},
        {"longer numeric pre-release identifier", "1.0.0-100", "1.0.0-99", true},
        {"ASCII order of identifiers", "1.0.0-Beta", "1.0.0-alpha", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto newer = isNewer(c.candidate, c.current);
        ASSERT_TRUE(newer) << newer.error().message;
        EXPECT_EQ(*newer, c.newer);
    }
}

TEST(Version, IsNewerFailsOnEitherBadVersion) {
    // The first pair breaks the candidate and the second breaks the running version; either one
    // alone makes the call fail rather than answer false.
    for (const auto& [a, b] : {std::pair{"x", "0.6.0"}, std::pair{"0.6.1", "0.6"}}) {
        SCOPED_TRACE(std::string(a) + " " + b);
        const auto newer = isNewer(a, b);
        ASSERT_FALSE(newer);
        EXPECT_EQ(newer.error().code, "version");
    }
}

}  // namespace
}  // namespace trellan::update
