#pragma once
// Minisign signatures checked in memory with libsodium (Ed25519, BLAKE2b-512).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/result.h"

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

// Checks `data` as minisign does: the key ids match, the signature verifies the data (or its
// hash), and the global signature verifies the signature followed by the trusted comment.
// Fails with code "signature".
Result<void> verify(const MinisignPublicKey& key, const MinisignSignature& signature,
                    std::span<const std::uint8_t> data);

// The key id as minisign prints it (hex of the little-endian number).
std::string keyIdText(const KeyId& id);

}  // namespace trellan::update
