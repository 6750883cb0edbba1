#include "assets/packaged_assets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace trellan::assets {

namespace {

// The packed bytes live in the executable's read-only pages: once an entry is unpacked they
// are not needed until the next lookup, so the system may take them back (they are read
// again from the file if asked for). Only whole pages inside the entry are given up.
void releasePackedPages(std::string_view key) {
    static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (const PackedAsset& entry : packagedAssets()) {
        if (entry.key != key || entry.packed.empty()) continue;
        const auto begin = reinterpret_cast<std::uintptr_t>(entry.packed.data());
        const auto end = begin + entry.packed.size();
        const std::uintptr_t first = (begin + pageSize - 1) & ~(pageSize - 1);
        const std::uintptr_t last = end & ~(pageSize - 1);
        // MADV_PAGEOUT never changes what the pages hold; a kernel without it ignores it.
        if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_PAGEOUT);
    }
}

}  // namespace

Result<Asset> lookupPackagedAsset(std::string_view path) {
    auto asset = lookupAsset(packagedAssets(), path);
    if (asset) releasePackedPages(asset->key);
    return asset;
}

Result<std::shared_ptr<const std::vector<std::uint8_t>>> packagedBytes(std::string_view path) {
    auto asset = TRY(lookupPackagedAsset(path));
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(asset.bytes));
}

}  // namespace trellan::assets
