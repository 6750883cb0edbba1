#include "shell/assets/packaged_assets.h"

namespace trellan::assets {

Result<Asset> lookupPackagedAsset(std::string_view path) {
    return lookupAsset(packagedAssets(), path);
}

}  // namespace trellan::assets
