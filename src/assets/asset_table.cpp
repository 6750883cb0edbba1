#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "assets/asset_path.h"
#include "assets/content_type.h"

namespace trellan::assets {

namespace {

// The decoder is fed and drained in steps of this size, so a stream that would grow past
// its declared size is stopped within one step.
constexpr std::size_t kStepBytes = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

Unexpected<Error> corrupt(std::string_view key, const std::string& why) {
    return unexpected("corrupt", "packaged asset '" + std::string(key) + "' is corrupt: " + why);
}

}  // namespace

std::uint64_t assetChecksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

Result<std::vector<std::uint8_t>> unpackAsset(const PackedAsset& entry) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return unexpected("memory", "no memory for a brotli decoder");
    // One byte more than declared: a stream that fills it is too long, found without asking
    // the decoder whether anything is pending.
    std::vector<std::uint8_t> out(entry.size + 1);
    const std::uint8_t* in = entry.packed.data();
    std::size_t inLeft = entry.packed.size();
    std::size_t written = 0;
    for (;;) {
        std::size_t available = std::min(kStepBytes, inLeft);
        const std::uint8_t* next = in;
        std::size_t room = std::min(kStepBytes, out.size() - written);
        std::uint8_t* dest = out.data() + written;
        const std::size_t roomBefore = room;
        const BrotliDecoderResult r =
            BrotliDecoderDecompressStream(decoder.get(), &available, &next, &room, &dest, nullptr);
        written += roomBefore - room;
        inLeft -= static_cast<std::size_t>(next - in);
        in = next;
        if (r == BROTLI_DECODER_RESULT_SUCCESS) break;
        if (r == BROTLI_DECODER_RESULT_ERROR) {
            return corrupt(entry.key,
                           BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
        }
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && written == out.size()) {
            return corrupt(entry.key,
                           "it unpacks to more than its " + std::to_string(entry.size) + " bytes");
        }
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && inLeft == 0) {
            return corrupt(entry.key, "its brotli stream is cut short");
        }
    }
    if (inLeft != 0) return corrupt(entry.key, "bytes follow the end of its brotli stream");
    if (written != entry.size) {
        return corrupt(entry.key, "it unpacks to " + std::to_string(written) + " bytes, not " +
                                      std::to_string(entry.size));
    }
    out.resize(entry.size);
    if (assetChecksum(out) != entry.checksum) return corrupt(entry.key, "its checksum differs");
    return out;
}

Result<Asset> lookupAsset(std::span<const PackedAsset> table, std::string_view path) {
    std::string key = assetKey(path);
    for (const PackedAsset& entry : table) {
        if (entry.key != key) continue;
        auto bytes = unpackAsset(entry);
        if (!bytes) {
            return unexpected("missing",
                              "packaged asset '" + key + "' is missing: " + bytes.error().message);
        }
        const std::string_view type = contentTypeOf(key, *bytes);
        return Asset{std::move(key), std::move(*bytes), type};
    }
    return unexpected("missing", "packaged asset '" + key + "' is missing: no such entry");
}

}  // namespace trellan::assets
