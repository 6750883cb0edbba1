/*
 * Reads minisign public keys and signatures from their text forms and checks prehashed Ed25519
 * signatures with libsodium. Both parsers undo the outer base64 of the configured value, with
 * whitespace skipped. They split the resulting file into lines and decode each base64 line into
 * the fixed-size fields of MinisignPublicKey or MinisignSignature. verify hashes the data with
 * Blake2b512 and passes the 64-byte hash to verifyPrehashed. verifyPrehashed compares key ids,
 * checks the signature over the hash, then checks the global signature over the signature plus the
 * trusted comment. libsodium is initialised once, on first use by verifyPrehashed or a Blake2b512.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace trellan::update {
namespace {

// Prefixes compared byte for byte: the untrusted one only has to begin the first line, whose text
// is never read, while the trusted one, trailing space included, is cut off and the rest kept.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// Minisign's own bound on a trusted comment; a whole signature file stays well below twice it.
constexpr std::size_t kMaxTrustedComment = 8192;
// 16384 bytes for a decoded file; the base64 forms may have twice that in characters, above
// base64's growth of 4 characters per 3 bytes plus skipped line breaks.
constexpr std::size_t kMaxFileText = 2 * kMaxTrustedComment;

// The function-local static runs sodium_init on the first call only; later calls return the stored
// outcome, so a failed initialisation is never retried.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Standard base64 with padding, the whole text; `ignore` lists characters skipped (line
// breaks around a pasted value).
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text, const char* ignore) {
    // Capacity is 3 bytes per 4 characters plus 3, and skipped characters only raise text.size():
    // 56 characters give 45 bytes, room for a 42-byte key. Decoding fails unless it consumed the
    // whole text, so trailing junk is refused.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// Splits into lines, each without its "\n" or "\r\n"; a final line break adds no line.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    // An empty text gives no lines; "a\r\n\nb" gives "a", "" and "b".
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// Only trailing spaces and tabs go; leading whitespace stays and makes a base64 line fail to
// decode.
std::string_view trimEnd(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<std::string> decodeOuter(std::string_view base64Text) {
    auto bytes = decodeBase64(base64Text, " \t\r\n");
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::string keyIdText(const KeyId& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // From the last byte down to the first, two hex digits each: byte 0 being 0x0A and the rest 0
    // prints as 000000000000000A.
    for (std::size_t i = id.size(); i-- > 0;) {
        out += kHex[id[i] >> 4];
        out += kHex[id[i] & 15];
    }
    return out;
}

Result<MinisignPublicKey> parsePublicKey(std::string_view base64Text) {
    // Bounded before decoding, so an oversized value is refused without building its decoded copy.
    if (base64Text.size() > kMaxFileText * 2)
        return unexpected("key", "the public key text is longer than " +
                                     std::to_string(kMaxFileText * 2) + " characters");
    const auto text = decodeOuter(base64Text);
    if (!text) return unexpected("key", "the public key is not base64 of a key file");
    return parsePublicKeyFile(*text);
}

Result<MinisignPublicKey> parsePublicKeyFile(std::string_view fileText) {
    const auto ls = lines(fileText);
    if (ls.size() < 2 || ls[0].substr(0, kUntrusted.size()) != kUntrusted)
        return unexpected("key",
                          "the public key file needs an untrusted comment line and a key line");
    // Only blank lines may follow the key line, so a file ending in an empty line still parses.
    for (std::size_t i = 2; i < ls.size(); ++i)
        if (!trimEnd(ls[i]).empty())
            return unexpected("key", "the public key file has text after its key line");
    // 42 bytes: 2 algorithm bytes, an 8-byte key id at offset 2 and the 32-byte Ed25519 key at
    // offset 10.
    const auto bytes = decodeBase64(trimEnd(ls[1]), nullptr);
    if (!bytes || bytes->size() != 42)
        return unexpected("key", "the public key line is not base64 of 42 bytes");
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return unexpected("key", "the public key's algorithm is not Ed");
    MinisignPublicKey key;
    std::memcpy(key.keyId.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

Result<MinisignSignature> parseSignature(std::string_view base64Text) {
    if (base64Text.size() > kMaxFileText * 2)
        return unexpected("signature", "the signature text is longer than " +
                                           std::to_string(kMaxFileText * 2) + " characters");
    const auto text = decodeOuter(base64Text);
    if (!text) return unexpected("signature", "the signature is not base64 of a signature file");
    return parseSignatureFile(*text);
}

Result<MinisignSignature> parseSignatureFile(std::string_view fileText) {
    // The file's own size is bounded too, since this may be called directly and not only through
    // parseSignature.
    if (fileText.size() > kMaxFileText)
        return unexpected("signature", "the signature file is longer than " +
                                           std::to_string(kMaxFileText) + " bytes");
    const auto ls = lines(fileText);
    if (ls.size() < 4 || ls[0].substr(0, kUntrusted.size()) != kUntrusted)
        return unexpected("signature",
                          "the signature file needs an untrusted comment, a signature, a trusted "
                          "comment and a global signature line");
    for (std::size_t i = 4; i < ls.size(); ++i)
        if (!trimEnd(ls[i]).empty())
            return unexpected("signature", "the signature file has text after its fourth line");
    // 74 bytes: 2 algorithm bytes, an 8-byte key id at offset 2 and a 64-byte signature at offset
    // 10. A legacy signature parses here and is refused only by verifyPrehashed.
    const auto sig = decodeBase64(trimEnd(ls[1]), nullptr);
    if (!sig || sig->size() != 74)
        return unexpected("signature", "the signature line is not base64 of 74 bytes");
    MinisignSignature s;
    if ((*sig)[0] == 'E' && (*sig)[1] == 'D')
        s.algorithm = SignatureAlgorithm::Prehashed;
    else if ((*sig)[0] == 'E' && (*sig)[1] == 'd')
        s.algorithm = SignatureAlgorithm::Legacy;
    else
        return unexpected("signature", "the signature's algorithm is neither ED nor Ed");
    std::memcpy(s.keyId.data(), sig->data() + 2, 8);
    std::memcpy(s.signature.data(), sig->data() + 10, 64);
    // The third line is not trimmed, so its trailing spaces stay in the comment, and the global
    // signature covers exactly those bytes.
    if (ls[2].substr(0, kTrusted.size()) != kTrusted)
        return unexpected("signature", "the signature file's third line is not a trusted comment");
    s.trustedComment = std::string(ls[2].substr(kTrusted.size()));
    if (s.trustedComment.size() > kMaxTrustedComment)
        return unexpected("signature", "the trusted comment is longer than " +
                                           std::to_string(kMaxTrustedComment) + " bytes");
    const auto global = decodeBase64(trimEnd(ls[3]), nullptr);
    if (!global || global->size() != 64)
        return unexpected("signature", "the global signature line is not base64 of 64 bytes");
    std::memcpy(s.globalSignature.data(), global->data(), 64);
    return s;
}

Result<void> verifyPrehashed(const MinisignPublicKey& key, const MinisignSignature& signature,
                             const std::array<std::uint8_t, 64>& blake2b512) {
    if (!sodiumReady()) return unexpected("signature", "libsodium could not be initialised");
    // Ids are compared before any signature check, so a signature by another key fails naming both
    // ids rather than as a bad signature.
    if (key.keyId != signature.keyId)
        return unexpected("signature", "the signature's key id " + keyIdText(signature.keyId) +
                                           " is not the public key's " + keyIdText(key.keyId));
    // A legacy signature would make the whole archive the signed message; releases are never
    // signed that way, so accepting one only widens what an attacker may try.
    if (signature.algorithm != SignatureAlgorithm::Prehashed)
        return unexpected("signature",
                          "the signature is a legacy (not prehashed) minisign signature, which "
                          "releases never use");
    // The signed message is the 64-byte hash itself, not the archive.
    if (crypto_sign_verify_detached(signature.signature.data(), blake2b512.data(),
                                    blake2b512.size(), key.key.data()) != 0)
        return unexpected("signature", "the signature does not verify the archive");
    // The signature's 64 bytes followed by the comment's bytes: a 20-byte comment makes an 84-byte
    // message, so changing either breaks the global signature.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    if (crypto_sign_verify_detached(signature.globalSignature.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        return unexpected("signature", "the global signature does not verify the trusted comment");
    return {};
}

Result<void> verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                    std::span<const std::uint8_t> data) {
    Blake2b512 hash;
    hash.update(data);
    return verifyPrehashed(key, signature, hash.finish());
}

Blake2b512::Blake2b512() {
    // The libsodium state lives in the fixed 64-aligned buffer, checked here to be large enough;
    // initialisation precedes the first hashing call. Unkeyed, with the 64-byte output that finish
    // reads.
    static_assert(sizeof(crypto_generichash_state) <= sizeof(m_state));
    (void)sodiumReady();
    crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(m_state.data()), nullptr, 0,
                            crypto_generichash_BYTES_MAX);
}

void Blake2b512::update(std::span<const std::uint8_t> data) {
    crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(m_state.data()),
                              data.data(), data.size());
}

std::array<std::uint8_t, 64> Blake2b512::finish() {
    std::array<std::uint8_t, 64> out{};
    crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(m_state.data()),
                             out.data(), out.size());
    return out;
}

}  // namespace trellan::update
