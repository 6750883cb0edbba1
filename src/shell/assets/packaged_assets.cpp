#include "shell/assets/packaged_assets.h"

namespace trellan::assets {

Result<Asset> lookupPackagedAsset(std::string_view path) {
    return lookupAsset(packagedAssets(), path);
}

Result<std::shared_ptr<const std::vector<std::uint8_t>>> packagedBytes(std::string_view path) {
    auto asset = lookupPackagedAsset(path);
    if (!asset) return unexpected(asset.error());
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(asset->bytes));
}

}  // namespace trellan::assets
