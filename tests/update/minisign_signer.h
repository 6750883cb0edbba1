#pragma once
// Signs as minisign does, for tests: a fresh key pair and signature files in both algorithms.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trellan::update::testing {

inline std::string base64(const void* data, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}
inline std::string base64(std::string_view s) {
    return base64(s.data(), s.size());
}

struct Signer {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};

    Signer() {
        if (sodium_init() < 0) std::abort();
        crypto_sign_keypair(publicKey.data(), secretKey.data());
        randombytes_buf(keyId.data(), keyId.size());
    }

    // The fixed test key built into the test copy of the privileged helper
    // (TRELLAN_TEST_UPDATE_PUBLIC_KEY in the tests' CMakeLists.txt).
    static Signer testKey() {
        Signer s;
        static constexpr char kSeed[] = "trellan test release key, tests!";
        static_assert(sizeof kSeed == crypto_sign_SEEDBYTES + 1);
        crypto_sign_seed_keypair(s.publicKey.data(), s.secretKey.data(),
                                 reinterpret_cast<const unsigned char*>(kSeed));
        s.keyId = {'T', 'R', 'E', 'L', 'L', 'A', 'N', '1'};
        return s;
    }

    // The key file's text, as `minisign -G` writes it.
    std::string publicKeyFile() const {
        std::string line = "Ed";
        line.append(reinterpret_cast<const char*>(keyId.data()), keyId.size());
        line.append(reinterpret_cast<const char*>(publicKey.data()), publicKey.size());
        // minisign names the key id in the comment, as hex of the little-endian number.
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string id;
        for (std::size_t i = keyId.size(); i-- > 0;) {
            id += kHex[keyId[i] >> 4];
            id += kHex[keyId[i] & 15];
        }
        return "untrusted comment: minisign public key " + id + "\n" + base64(line) + "\n";
    }
    // The configured form: base64 of that text.
    std::string publicKeyText() const { return base64(publicKeyFile()); }

    // The signature file's text, as `minisign -S` (prehashed) or `minisign -S -l` writes it.
    std::string signatureFile(
        std::string_view data, bool prehashed,
        std::string_view trusted = "timestamp:1767225600\tfile:trellan.tar.gz") const {
        std::array<std::uint8_t, crypto_sign_BYTES> sig{};
        if (prehashed) {
            std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
            crypto_generichash(hash.data(), hash.size(),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                               nullptr, 0);
            crypto_sign_detached(sig.data(), nullptr, hash.data(), hash.size(), secretKey.data());
        } else {
            crypto_sign_detached(sig.data(), nullptr,
                                 reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                 secretKey.data());
        }
        std::string line = prehashed ? "ED" : "Ed";
        line.append(reinterpret_cast<const char*>(keyId.data()), keyId.size());
        line.append(reinterpret_cast<const char*>(sig.data()), sig.size());

        std::vector<std::uint8_t> global(sig.begin(), sig.end());
        global.insert(global.end(), trusted.begin(), trusted.end());
        std::array<std::uint8_t, crypto_sign_BYTES> globalSig{};
        crypto_sign_detached(globalSig.data(), nullptr, global.data(), global.size(),
                             secretKey.data());
        return "untrusted comment: signature from minisign secret key\n" + base64(line) +
               "\ntrusted comment: " + std::string(trusted) + "\n" +
               base64(globalSig.data(), globalSig.size()) + "\n";
    }
    std::string signatureText(std::string_view data, bool prehashed) const {
        return base64(signatureFile(data, prehashed));
    }
    std::string signatureText(std::string_view data, bool prehashed,
                              std::string_view trusted) const {
        return base64(signatureFile(data, prehashed, trusted));
    }
    // As the release script signs: prehashed, the trusted comment naming archive and version.
    std::string releaseSignature(std::string_view data, std::string_view version) const {
        return releaseSignature(data, version,
                                "trellan-" + std::string(version) + "-linux-x86_64.tar.gz");
    }
    std::string releaseSignature(std::string_view data, std::string_view version,
                                 std::string_view file) const {
        return signatureText(data, true,
                             "file:" + std::string(file) + " version:" + std::string(version));
    }
};

}  // namespace trellan::update::testing
