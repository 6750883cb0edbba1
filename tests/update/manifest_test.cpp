/*
 * Tests how a release manifest is read and judged. parseManifest accepts two shapes: a "platforms"
 * object keyed by target, or flat "url" and "signature" fields. selectTarget then picks the entry
 * for linux-x86_64, or the flat pair. readCheckResponse combines the HTTP status, the body and the
 * running version into either no update or an AvailableUpdate, and reports what it decided through
 * an optional logging callback. Failures carry a code naming the stage ("manifest", "platform",
 * "status" or "version") and a message that names the key or field at fault.
 */
#include "update/manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trellan::update {
namespace {

// The leading "v" is kept in the parsed manifest; the AvailableUpdate built from it reports
// "0.6.1".
constexpr const char* kWithPlatforms = R"({
  "version": "v0.6.1",
  "notes": "Faster start",
  "pub_date": "2026-03-01T10:00:00Z",
  "platforms": {
    "darwin-x86_64": {"url": "https://example.invalid/mac.tar.gz", "signature": "bWFj"},
    "linux-x86_64": {"url": "https://example.invalid/linux.tar.gz", "signature": "bGludXg="}
  }
})";

constexpr const char* kFlat = R"({
  "version": "0.7.0",
  "url": "https://example.invalid/flat.tar.gz",
  "signature": "ZmxhdA=="
})";

TEST(Manifest, ReadsBothShapes) {
    const auto m = parseManifest(kWithPlatforms);
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(m->version, "v0.6.1");
    EXPECT_EQ(m->notes, "Faster start");
    EXPECT_EQ(m->pubDate, "2026-03-01T10:00:00Z");
    ASSERT_TRUE(m->platforms);
    // Every entry is kept, not only the one that selectTarget picks.
    EXPECT_EQ(m->platforms->size(), 2u);
    const auto linux = selectTarget(*m);
    ASSERT_TRUE(linux);
    EXPECT_EQ(linux->url, "https://example.invalid/linux.tar.gz");
    EXPECT_EQ(linux->signature, "bGludXg=");

    const auto flat = parseManifest(kFlat);
    ASSERT_TRUE(flat) << flat.error().message;
    EXPECT_FALSE(flat->platforms);
    // A field that is absent reads as an empty optional.
    EXPECT_FALSE(flat->notes);
    const auto entry = selectTarget(*flat);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->url, "https://example.invalid/flat.tar.gz");
    EXPECT_EQ(entry->signature, "ZmxhdA==");
}

TEST(Manifest, OptionalFieldsMayBeNullAndUnknownOnesAreIgnored) {
    // A null counts the same as an absent field; an unknown key such as "extra" is kept in
    // rawJson; a plain http URL is accepted.
    const auto m = parseManifest(
        R"({"version":"1.0.0","notes":null,"pub_date":null,"platforms":null,"extra":[1,2],
            "url":"http://127.0.0.1:8080/a.tar.gz","signature":"eA=="})");
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_FALSE(m->notes);
    EXPECT_FALSE(m->pubDate);
    EXPECT_FALSE(m->platforms);
    EXPECT_EQ(m->rawJson["extra"].size(), 2u);
}

TEST(Manifest, PublicationDatesFollowRfc3339) {
    struct Case {
        const char* date;
        bool ok;
    };
    // Accepted: a fraction of a second, a numeric offset, a lower-case 't' with second 60, and a
    // space in place of 'T'. Refused: a missing time or zone, month 13, 30 February, hour 24, a
    // '.' with no digits, a one-digit offset hour, and trailing whitespace.
    const Case cases[] = {
        {"2026-03-01T10:00:00Z", true},
        {"2026-03-01T10:00:00.123+02:00", true},
        {"2026-12-31t23:59:60-11:30", true},
        {"2026-03-01 10:00:00Z", true},
        {"2026-03-01", false},
        {"2026-03-01T10:00:00", false},
        {"2026-13-01T10:00:00Z", false},
        {"2026-02-30T10:00:00Z", false},
        {"2026-03-01T24:00:00Z", false},
        {"2026-03-01T10:00:00.Z", false},
        {"2026-03-01T10:00:00+2:00", false},
        {"2026-03-01T10:00:00Z ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        // Only version and pub_date are given, so the date is the only thing that can fail.
        const std::string body = std::string(R"({"version":"1.0.0","pub_date":")") + c.date + "\"}";
        const auto m = parseManifest(body);
        EXPECT_EQ(bool(m), c.ok);
        if (!m) {
            EXPECT_NE(m.error().message.find("pub_date"), std::string::npos);
        }
    }
}

TEST(Manifest, RefusesWrongShapesNamingTheField) {
    struct Case {
        const char* name;
        std::string body;
        const char* mentions;
    };
    const Case cases[] = {
        {"not JSON", "{\"version\":", "not valid JSON"},
        {"an array", "[1]", "JSON object"},
        {"no version", R"({"notes":"x"})", "missing field `version`"},
        {"numeric version", R"({"version":6})", "`version` must be a string"},
        {"bad version", R"({"version":"0.6"})", "`version`"},
        {"numeric notes", R"({"version":"1.0.0","notes":1})", "`notes` must be a string"},
        {"url not a string", R"({"version":"1.0.0","url":{}})", "`url` must be a string"},
        {"url not http", R"({"version":"1.0.0","url":"file:///etc/passwd"})", "`url` must be"},
        {"signature not a string", R"({"version":"1.0.0","signature":[]})",
         "`signature` must be a string"},
        {"platforms an array", R"({"version":"1.0.0","platforms":[]})",
         "`platforms` must be an object"},
        {"entry not an object", R"({"version":"1.0.0","platforms":{"linux-x86_64":"x"}})",
         "`platforms.linux-x86_64` must be an object"},
        {"entry without url",
         R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"x"}}})",
         "needs a string `url`"},
        {"other entry without signature",
         R"({"version":"1.0.0","platforms":{"a":{"url":"https://x.invalid/a"}}})",
         "`platforms.a` needs a string `signature`"},
        {"entry url not http",
         R"({"version":"1.0.0","platforms":{"a":{"url":"ftp://x/a","signature":"x"}}})",
         "`platforms.a`.url"},
        {"too large",
         R"({"version":"1.0.0","notes":")" + std::string(kMaxManifestBytes, 'a') + "\"}",
         "bytes, more than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = parseManifest(c.body);
        ASSERT_FALSE(m);
        EXPECT_EQ(m.error().code, "manifest");
        EXPECT_NE(m.error().message.find(c.mentions), std::string::npos) << m.error().message;
    }
}

TEST(Manifest, MissingTargetNamesTheKeyOrTheField) {
    struct Case {
        const char* name;
        const char* body;
        const char* mentions;
    };
    const Case cases[] = {
        {"platforms without this target",
         R"({"version":"1.0.0","platforms":{"darwin-x86_64":{"url":"https://a.invalid/x","signature":"x"}}})",
         "`platforms` object of the release JSON has no `linux-x86_64` entry"},
        {"flat without url", R"({"version":"1.0.0","signature":"x"})", "no `url` field"},
        {"flat without signature", R"({"version":"1.0.0","url":"https://a.invalid/x"})",
         "no `signature` field"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = parseManifest(c.body);
        // All three bodies parse; the failure comes only from selecting the target, with the
        // "platform" code.
        ASSERT_TRUE(m) << m.error().message;
        const auto t = selectTarget(*m);
        ASSERT_FALSE(t);
        EXPECT_EQ(t.error().code, "platform");
        EXPECT_NE(t.error().message.find(c.mentions), std::string::npos) << t.error().message;
    }
}

TEST(CheckResponse, JudgesStatusAndBodyAsTheCheckDoes) {
    struct Case {
        const char* name;
        int status;
        std::string body;
        const char* errorCode;  // nullptr: succeeds
        const char* errorText;
        const char* version;  // nullptr: no update
        std::vector<std::string> log;
    };
    const std::string older = R"({"version":"0.5.0","platforms":{}})";
    // Any status other than 200 or 204 fails with "status", even with a valid body, and a 302 is
    // not followed. A 204 is a success with no update. An invalid body on 200 fails with
    // "manifest" and logs the same text. A version equal to or older than "0.6.0" is no update,
    // whatever the manifest says about targets or signatures. A pre-release of 0.6.1 counts as
    // newer. A newer release with no linux-x86_64 entry fails with "platform" and logs nothing.
    const Case cases[] = {
        {"204 means no update",
         204,
         "",
         nullptr,
         nullptr,
         nullptr,
         {"update endpoint returned 204 No Content"}},
        {"server error",
         500,
         kWithPlatforms,
         "status",
         "Could not fetch a valid release JSON from the remote",
         nullptr,
         {"update endpoint did not respond with a successful status code"}},
        {"not found",
         404,
         "",
         "status",
         "Could not fetch a valid release JSON from the remote",
         nullptr,
         {"update endpoint did not respond with a successful status code"}},
        {"redirect not followed",
         302,
         "",
         "status",
         "Could not fetch a valid release JSON from the remote",
         nullptr,
         {"update endpoint did not respond with a successful status code"}},
        {"bad JSON",
         200,
         "<html>",
         "manifest",
         "failed to deserialize update response: the manifest is not valid JSON",
         nullptr,
         {"failed to deserialize update response: the manifest is not valid JSON"}},
        {"newer with platforms", 200, kWithPlatforms, nullptr, nullptr, "0.6.1", {}},
        {"newer flat", 200, kFlat, nullptr, nullptr, "0.7.0", {}},
        {"equal with a leading v",
         200,
         R"({"version":"v0.6.0","url":"https://a.invalid/x"})",
         nullptr,
         nullptr,
         nullptr,
         {}},
        {"older needs no target entry", 200, older, nullptr, nullptr, nullptr, {}},
        {"pre-release of the next patch",
         200,
         R"({"version":"0.6.1-beta.1","url":"https://a.invalid/x","signature":"s"})",
         nullptr,
         nullptr,
         "0.6.1-beta.1",
         {}},
        {"newer without this target",
         200,
         R"({"version":"0.7.0","platforms":{"darwin-x86_64":{"url":"https://a.invalid/x","signature":"s"}}})",
         "platform",
         "no `linux-x86_64` entry",
         nullptr,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        // The callback collects each logged line, so the cases can also check what was logged, not
        // only the result.
        const auto r = readCheckResponse(c.status, c.body, "0.6.0",
                                         [&](std::string_view line) { log.emplace_back(line); });
        EXPECT_EQ(log, c.log);
        if (c.errorCode) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().code, c.errorCode);
            EXPECT_NE(r.error().message.find(c.errorText), std::string::npos) << r.error().message;
            continue;
        }
        ASSERT_TRUE(r) << r.error().message;
        // Success holding an empty optional means there is no update.
        if (!c.version) {
            EXPECT_FALSE(r->has_value());
            continue;
        }
        ASSERT_TRUE(r->has_value());
        const AvailableUpdate& u = **r;
        EXPECT_EQ(u.version, c.version);
        EXPECT_EQ(u.currentVersion, "0.6.0");
    }
}

TEST(CheckResponse, UpdateCarriesTheManifestDetails) {
    // Called without a logging callback. date comes from pub_date, body from notes, url and
    // signature from the chosen entry, and rawJson is the whole manifest.
    const auto r = readCheckResponse(200, kWithPlatforms, "0.6.0");
    ASSERT_TRUE(r && r->has_value());
    const AvailableUpdate& u = **r;
    EXPECT_EQ(u.date, "2026-03-01T10:00:00Z");
    EXPECT_EQ(u.body, "Faster start");
    EXPECT_EQ(u.url, "https://example.invalid/linux.tar.gz");
    EXPECT_EQ(u.signature, "bGludXg=");
    EXPECT_EQ(u.rawJson["platforms"].size(), 2u);
    // The first key is the manifest's first field, not the first in alphabetical order.
    EXPECT_EQ(u.rawJson.begin().key(), "version");  // the manifest's own order is kept
}

TEST(CheckResponse, BadCurrentVersionIsReported) {
    // The manifest is valid; the error comes from the running version, which cannot be read as a
    // version.
    const auto r = readCheckResponse(200, kFlat, "six");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "version");
}

}  // namespace
}  // namespace trellan::update
