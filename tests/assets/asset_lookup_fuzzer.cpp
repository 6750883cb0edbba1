// Any request path and any packed bytes: a key or a refusal, never a crash or a partial read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "assets/asset_path.h"
#include "assets/asset_table.h"

using namespace trellan::assets;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string key = assetKey(text);
    if (key.empty() || key.front() != '/' || toValidUtf8(key) != key) std::abort();

    // The same bytes as a packed entry whose declared size comes from the first two bytes.
    if (size < 2) return 0;
    const std::size_t declared = data[0] | (std::size_t{data[1]} << 8);
    const PackedAsset entry{"/x", {data + 2, size - 2}, declared, 0};
    auto out = unpackAsset(entry);
    if (out && out->size() != declared) std::abort();
    return 0;
}
