#pragma once
// Minisign signatures checked in memory with libsodium (Ed25519, BLAKE2b-512).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace trellan::update {

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
    KeyId keyId{};
    std::array<std::uint8_t, 32> key{};
};

enum class SignatureAlgorithm {
    Legacy,     // "Ed": the signature covers the file itself
    Prehashed,  // "ED": the signature covers the file's BLAKE2b-512 hash
};

struct MinisignSignature {
    SignatureAlgorithm algorithm = SignatureAlgorithm::Prehashed;
    KeyId keyId{};
    std::array<std::uint8_t, 64> signature{};
    std::string trustedComment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> globalSignature{};
};

// The public key in its configured form: base64 of the key file's text (an
// "untrusted comment:" line, then the base64 key line of algorithm "Ed", key id and key).
// Fails with code "key" naming what is malformed.
Result<MinisignPublicKey> parsePublicKey(std::string_view base64Text);
// The key file's text itself.
Result<MinisignPublicKey> parsePublicKeyFile(std::string_view fileText);

// A signature in the manifest's form: base64 of the four-line signature file. Fails with code
// "signature" naming what is malformed.
Result<MinisignSignature> parseSignature(std::string_view base64Text);
// The signature file's text itself.
Result<MinisignSignature> parseSignatureFile(std::string_view fileText);

// Checks a prehashed signature as minisign does: the key ids match, the signature verifies
// `blake2b512` (the file's BLAKE2b-512 hash), and the global signature verifies the signature
// followed by the trusted comment. Releases are signed prehashed only, so a legacy signature
// fails like a wrong one. Fails with code "signature".
Result<void> verifyPrehashed(const MinisignPublicKey& key, const MinisignSignature& signature,
                             const std::array<std::uint8_t, 64>& blake2b512);

// The same check on the file's bytes.
Result<void> verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                    std::span<const std::uint8_t> data);

// BLAKE2b-512 over data given in pieces, as a prehashed signature covers it.
class Blake2b512 {
public:
    Blake2b512();
    void update(std::span<const std::uint8_t> data);
    std::array<std::uint8_t, 64> finish();

private:
    alignas(64) std::array<std::uint8_t, 384> m_state{};
};

// The key id as minisign prints it (hex of the little-endian number).
std::string keyIdText(const KeyId& id);

}  // namespace trellan::update
