/*
 * Tests the minisign parsing and verification used for release signatures, with signatures
 * produced by the test Signer for the same data. A signature file's text is wrapped in base64, as
 * a configured signature is, and passed through check, which parses the public key and the
 * signature before verifying. Table-driven cases cover genuine, tampered, relabelled and malformed
 * inputs, and each refusal is matched by its error code and a fragment of its message.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "minisign_signer.h"

namespace trellan::update {
namespace {

using testing::base64;
using testing::Signer;

// The span points into the string's own storage, so it is only valid while that string lives and
// is not changed.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Replaces the `index`-th line (0-based) of a file's text.
std::string withLine(const std::string& file, int index, const std::string& line) {
    std::string out;
    std::size_t start = 0;
    // Each line is copied, or replaced when its index matches, and given a '\n'. For example,
    // "a\nb\n" with index 1 and line "c" gives "a\nc\n"; an index past the last line leaves the
    // text as it was.
    for (int i = 0; start < file.size(); ++i) {
        const std::size_t end = file.find('\n', start);
        out += (i == index ? line : file.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return out;
}

// Returns the first failure in order: a key parse error, then a signature parse error, then
// verify's own result. So a bad key is reported even when the signature is also bad.
Result<void> check(const std::string& keyText, const std::string& signatureText,
                   const std::string& data) {
    auto key = parsePublicKey(keyText);
    if (!key) return unexpected(key.error());
    auto sig = parseSignature(signatureText);
    if (!sig) return unexpected(sig.error());
    return verify(*key, *sig, bytes(data));
}

TEST(Minisign, VerifiesAndRefusesAsMinisignDoes) {
    const Signer signer;
    const Signer other;
    // The archive is 25 bytes of prefix followed by 5000 'x' bytes. Flipping the low bit at offset
    // 100 changes one 'x' deep inside the run, so the archive keeps its length while its content
    // differs.
    const std::string archive = "release archive bytes \x01\x02\x03" + std::string(5000, 'x');
    std::string tampered = archive;
    tampered[100] ^= 1;
    // The second argument chooses the prehashed form, as the case labels below show; false gives
    // the legacy form.
    const std::string prehashed = signer.signatureFile(archive, true);
    // The trusted comment changed after signing: the global signature no longer holds.
    const std::string forgedComment = withLine(prehashed, 2, "trusted comment: timestamp:0");
    // Another key's signature relabelled with our key id.
    std::string relabelled = other.signatureFile(archive, true);
    {
        // The copy keeps the other key's secret but carries our key id, so the key id check passes
        // and only the signature check can refuse it. This replaces the value set on the line
        // above.
        Signer copy = other;
        copy.keyId = signer.keyId;
        relabelled = copy.signatureFile(archive, true);
    }

    // Every '\n' becomes "\r\n". The case expects this to verify, so the parser must accept CRLF
    // line ends.
    std::string crlf;
    for (char ch : prehashed) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);

    struct Case {
        const char* name;
        std::string signature;  // the file's text
        std::string data;
        const char* error;  // nullptr: verifies
    };
    const Case cases[] = {
        {"good prehashed", prehashed, archive, nullptr},
        // Releases are signed prehashed only: a legacy signature, even a genuine one, is
        // refused.
        {"genuine legacy", signer.signatureFile(archive, false), archive, "legacy"},
        {"empty archive", signer.signatureFile("", true), "", nullptr},
        {"CRLF line ends", crlf, archive, nullptr},
        {"other key", other.signatureFile(archive, true), archive, "key id"},
        {"other key under our key id", relabelled, archive, "does not verify the archive"},
        {"tampered archive prehashed", prehashed, tampered, "does not verify the archive"},
        {"truncated archive", prehashed, archive.substr(0, archive.size() - 1),
         "does not verify the archive"},
        {"tampered trusted comment", forgedComment, archive, "global signature"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case is checked against our key. Passing the signature through base64 gives the
        // form a configuration holds.
        const auto r = check(signer.publicKeyText(), base64(c.signature), c.data);
        if (!c.error) {
            EXPECT_TRUE(r) << r.error().message;
            continue;
        }
        // ASSERT_FALSE ends the test at the first case that verifies when it should not, so
        // r.error() below is never read on a success.
        ASSERT_FALSE(r);
        // Every verification refusal shares the code "signature"; only the message tells the
        // causes apart.
        EXPECT_EQ(r.error().code, "signature");
        EXPECT_NE(r.error().message.find(c.error), std::string::npos) << r.error().message;
    }
}

TEST(Minisign, ReadsKeyIdAndAlgorithm) {
    const Signer signer;
    const auto key = parsePublicKey(signer.publicKeyText());
    ASSERT_TRUE(key) << key.error().message;
    EXPECT_EQ(key->keyId, signer.keyId);
    EXPECT_TRUE(std::equal(key->key.begin(), key->key.end(), signer.publicKey.begin()));
    // Unlike signatureFile, this result is given to parseSignature as it is, without base64.
    const auto sig = parseSignature(signer.signatureText("x", false));
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->algorithm, SignatureAlgorithm::Legacy);
    // The trusted comment is the text after its line's prefix, with its tab-separated fields kept
    // verbatim.
    EXPECT_EQ(sig->trustedComment, "timestamp:1767225600\tfile:trellan.tar.gz");
    EXPECT_EQ(parseSignature(signer.signatureText("x", true))->algorithm,
              SignatureAlgorithm::Prehashed);
    // The id is printed as its eight bytes in reverse order, in uppercase hex.
    EXPECT_EQ(keyIdText({0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}), "EFCDAB8967452301");
}

TEST(Minisign, RefusesMalformedKeyTexts) {
    const Signer signer;
    const std::string file = signer.publicKeyFile();
    // A key is 42 bytes, and base64 of 42 bytes is 56 characters, so this takes exactly the key
    // line that follows the untrusted comment.
    const std::string keyLine = file.substr(file.find('\n') + 1, 56);
    // This has the right length of 42 bytes but begins "ED" where a key needs "Ed".
    std::string wrongAlgorithm = "ED";
    wrongAlgorithm.append(42 - 2, 'k');
    struct Case {
        const char* name;
        std::string text;  // the configured base64 form
        const char* error;
    };
    const Case cases[] = {
        {"not base64", "not*base64", "not base64 of a key file"},
        {"empty", "", "needs an untrusted comment"},
        {"key line only", base64(keyLine + "\n"), "needs an untrusted comment"},
        {"no key line", base64("untrusted comment: k\n"), "needs an untrusted comment"},
        {"key line not base64", base64("untrusted comment: k\n%%%%\n"), "not base64 of 42 bytes"},
        {"key too short", base64("untrusted comment: k\n" + base64(std::string(41, 'E')) + "\n"),
         "not base64 of 42 bytes"},
        {"algorithm not Ed", base64("untrusted comment: k\n" + base64(wrongAlgorithm) + "\n"),
         "algorithm is not Ed"},
        {"trailing text", base64(file + "more\n"), "text after its key line"},
        {"the key line itself instead of the file", keyLine, "needs an untrusted comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto k = parsePublicKey(c.text);
        ASSERT_FALSE(k);
        EXPECT_EQ(k.error().code, "key");
        EXPECT_NE(k.error().message.find(c.error), std::string::npos) << k.error().message;
    }
}

TEST(Minisign, RefusesMalformedSignatureTexts) {
    const Signer signer;
    const std::string file = signer.signatureFile("data", true);
    // 2 + 72 gives 74 bytes, the right length for a signature line, so only the unknown algorithm
    // prefix is wrong.
    std::string badAlgorithm = "Xd";
    badAlgorithm.append(72, 's');
    struct Case {
        const char* name;
        std::string file;  // the signature file's text (wrapped in base64 below)
        const char* error;
    };
    // In "three lines", rfind searches from before the final '\n' and finds the newline that ends
    // the third line, so the last line is dropped. The short cases use one byte less than each
    // required length: 73 instead of 74, and 63 instead of 64.
    const Case cases[] = {
        {"three lines", file.substr(0, file.rfind('\n', file.size() - 2) + 1),
         "needs an untrusted comment"},
        {"no untrusted comment", withLine(file, 0, "comment: x"), "needs an untrusted comment"},
        {"signature line short", withLine(file, 1, base64(std::string(73, 'E'))),
         "not base64 of 74 bytes"},
        {"signature line not base64", withLine(file, 1, "!!"), "not base64 of 74 bytes"},
        {"unknown algorithm", withLine(file, 1, base64(badAlgorithm)), "neither ED nor Ed"},
        {"no trusted comment", withLine(file, 2, "comment: x"), "not a trusted comment"},
        {"global signature short", withLine(file, 3, base64(std::string(63, 'g'))),
         "not base64 of 64 bytes"},
        {"trailing text", file + "extra\n", "text after its fourth line"},
        {"trusted comment too long",
         withLine(file, 2, "trusted comment: " + std::string(9000, 'c')), "longer than"},
        {"file far too long", file + std::string(40000, '\n'), "longer than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = parseSignature(base64(c.file));
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().code, "signature");
        EXPECT_NE(s.error().message.find(c.error), std::string::npos) << s.error().message;
    }
    // Text that is not base64 is refused before any of its lines are looked at.
    const auto notBase64 = parseSignature("@@@");
    ASSERT_FALSE(notBase64);
    EXPECT_NE(notBase64.error().message.find("not base64"), std::string::npos);
}

}  // namespace
}  // namespace trellan::update
