/*
 * Checks how a release signature is tied to what it offers: parseTrustedComment reads the file:
 * and version: words from the signed comment, fileNameOfUrl takes the archive name from a download
 * address, and verifyRelease accepts only a signature that verifies the archive's hash under the
 * key, names the archive and version the manifest offers, and is newer than the running version. A
 * Signer makes keys and signatures on the fly, so no fixed signature bytes are stored.
 */
#include "update/release_binding.h"

#include <gtest/gtest.h>

#include <string>

#include "minisign_signer.h"

namespace trellan::update {
namespace {

using testing::Signer;

// The 64-byte BLAKE2b hash of the archive bytes, which is what verifyRelease checks the signature
// against.
std::array<std::uint8_t, 64> hashOf(std::string_view data) {
    Blake2b512 h;
    h.update({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
    return h.finish();
}

TEST(ReleaseBinding, ReadsTheTrustedCommentsWords) {
    struct Case {
        const char* comment;
        const char* version;  // nullptr: refused
        const char* file;
        const char* message;
    };
    // Words may be separated by spaces or tabs and unknown words such as timestamp: are skipped; a
    // leading v is dropped from the version. A missing, empty, unparsable or repeated word is
    // refused, and the message names the word at fault.
    const Case cases[] = {
        {"file:trellan-0.7.0-linux-x86_64.tar.gz version:0.7.0", "0.7.0",
         "trellan-0.7.0-linux-x86_64.tar.gz", ""},
        {"timestamp:1767225600\tfile:a.tar.gz\tversion:v1.2.3-rc.1", "1.2.3-rc.1", "a.tar.gz", ""},
        {"version:0.7.0", nullptr, nullptr, "file:"},
        {"file:a.tar.gz", nullptr, nullptr, "version:"},
        {"file:a.tar.gz version:", nullptr, nullptr, "version:"},
        {"file:a.tar.gz version:seven", nullptr, nullptr, "not a version"},
        {"file:a.tar.gz version:0.7.0 version:0.9.0", nullptr, nullptr, "twice"},
        {"", nullptr, nullptr, "version:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        const auto r = parseTrustedComment(c.comment);
        if (c.version) {
            // The streamed message is evaluated only when the assertion fails, so r.error() is
            // never reached on success.
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(r->version, c.version);
            EXPECT_EQ(r->fileName, c.file);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().code, "signature");
            EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
        }
    }
}

TEST(ReleaseBinding, NamesTheArchiveOfAnAddress) {
    // The name is the last path segment with any query and fragment dropped; an address without a
    // path, or ending in a slash, gives an empty name.
    EXPECT_EQ(fileNameOfUrl("https://h.test/r/trellan-0.7.0-linux-x86_64.tar.gz"),
              "trellan-0.7.0-linux-x86_64.tar.gz");
    EXPECT_EQ(fileNameOfUrl("https://h.test/r/a.tar.gz?token=1#x"), "a.tar.gz");
    EXPECT_EQ(fileNameOfUrl("https://h.test"), "");
    EXPECT_EQ(fileNameOfUrl("https://h.test/r/"), "");
    // The expected archive and folder names both come from the version alone, which is how a
    // signed file name can be compared with the one a release must have.
    EXPECT_EQ(releaseArchiveName("0.7.0"), "trellan-0.7.0-linux-x86_64.tar.gz");
    EXPECT_EQ(releaseFolderName("0.7.0"), "trellan-0.7.0");
}

// The manifest is not signed; only what the signature says of the release counts, and the
// manifest must agree with it.
TEST(ReleaseBinding, TiesTheSignatureToTheManifestAndToANewerVersion) {
    const Signer signer;
    const std::string data = "archive bytes";
    const auto key = parsePublicKey(signer.publicKeyText());
    ASSERT_TRUE(key);
    const std::string url = "https://h.test/r/trellan-0.7.0-linux-x86_64.tar.gz";
    struct Case {
        const char* name;
        std::string comment;
        ReleaseClaim claim;
        const char* current;
        const char* message;  // nullptr: accepted
    };
    // The manifest's v0.7.0 matches the signed 0.7.0; 0.6.1-beta.1 is newer than 0.6.0, but
    // 0.6.0-rc.1 ranks below 0.6.0 and is refused. evil.tar.gz agrees with the manifest yet is
    // refused, because it is not releaseArchiveName of the version.
    const Case cases[] = {
        {"the release offered",
         "file:trellan-0.7.0-linux-x86_64.tar.gz version:0.7.0",
         {"0.7.0", url},
         "0.6.0",
         nullptr},
        {"a v in the manifest",
         "file:trellan-0.7.0-linux-x86_64.tar.gz version:0.7.0",
         {"v0.7.0", url},
         "0.6.0",
         nullptr},
        {"a pre-release of the next patch",
         "file:trellan-0.6.1-beta.1-linux-x86_64.tar.gz version:0.6.1-beta.1",
         {"0.6.1-beta.1", "https://h.test/trellan-0.6.1-beta.1-linux-x86_64.tar.gz"},
         "0.6.0",
         nullptr},
        {"an older release as a newer one",
         "file:trellan-0.5.0-linux-x86_64.tar.gz version:0.5.0",
         {"0.7.0", url},
         "0.6.0",
         "the manifest offers version 0.7.0 but the signature is for version 0.5.0"},
        {"another archive's name",
         "file:trellan-0.7.0-linux-x86_64.tar.gz version:0.7.0",
         {"0.7.0", "https://h.test/r/trellan-0.7.0-debug.tar.gz"},
         "0.6.0",
         "the manifest's archive is \"trellan-0.7.0-debug.tar.gz\""},
        {"a name the release script never gives",
         "file:evil.tar.gz version:0.7.0",
         {"0.7.0", "https://h.test/evil.tar.gz"},
         "0.6.0",
         "not the release's"},
        {"the running version",
         "file:trellan-0.6.0-linux-x86_64.tar.gz version:0.6.0",
         {"0.6.0", "https://h.test/trellan-0.6.0-linux-x86_64.tar.gz"},
         "0.6.0",
         "not newer"},
        {"a pre-release of the running version",
         "file:trellan-0.6.0-rc.1-linux-x86_64.tar.gz version:0.6.0-rc.1",
         {"0.6.0-rc.1", "https://h.test/trellan-0.6.0-rc.1-linux-x86_64.tar.gz"},
         "0.6.0",
         "not newer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The true argument asks for the current signature form; the install tests show the false
        // form refused as legacy.
        const auto sig = parseSignature(signer.signatureText(data, true, c.comment));
        ASSERT_TRUE(sig);
        const auto r = verifyRelease(*key, *sig, hashOf(data), c.current, c.claim);
        if (!c.message) {
            EXPECT_TRUE(r) << r.error().message;
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, "signature");
        EXPECT_NE(r.error().message.find(c.message), std::string::npos) << r.error().message;
    }
    // Without a manifest (the helper), the signature alone decides.
    const auto sig = parseSignature(
        signer.signatureText(data, true, "file:trellan-0.7.0-linux-x86_64.tar.gz version:0.7.0"));
    // With no claim only the key, the hash and the newer-version rule are checked.
    EXPECT_TRUE(verifyRelease(*key, *sig, hashOf(data), "0.6.0", std::nullopt));
    // The same signature over another hash fails, so the hash is really checked.
    EXPECT_FALSE(verifyRelease(*key, *sig, hashOf("other bytes"), "0.6.0", std::nullopt));
}

// The key built into the test copy of the helper is the fixed test key.
TEST(ReleaseBinding, TheHelpersTestKeyIsTheSignersFixedKey) {
    // The expected text is a build-time macro, so the helper built for tests trusts the same key
    // Signer::testKey uses.
    EXPECT_EQ(Signer::testKey().publicKeyText(), TRELLAN_TEST_UPDATE_PUBLIC_KEY);
}

}  // namespace
}  // namespace trellan::update
