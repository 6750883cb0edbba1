// Key and signature texts of any shape parse or fail without crashing; what parses verifies
// nothing it was not made for.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace trellan::update;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The same bytes as the configured (base64) form and as the decoded file text.
    const auto key = parsePublicKey(text);
    const auto keyFile = parsePublicKeyFile(text);
    const auto sig = parseSignature(text);
    const auto sigFile = parseSignatureFile(text);
    if (keyFile && sigFile) {
        // A random key never verifies a random signature over these bytes.
        if (verify(*keyFile, *sigFile, {data, size})) std::abort();
    }
    if (sig && sig->trustedComment.size() > 8192) std::abort();
    (void)key;
    return 0;
}
