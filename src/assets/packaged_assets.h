#pragma once
// The program's own packed files, generated at build time by trellan_pack_assets from the
// list in this folder's CMakeLists.txt: the landmark models under "/models/" and the demo
// clips under "/demo/".

#include <memory>
#include <span>
#include <string_view>

#include "assets/asset_table.h"

namespace trellan::assets {

// Sorted by key.
std::span<const PackedAsset> packagedAssets();

// lookupAsset() in the program's table.
Result<Asset> lookupPackagedAsset(std::string_view path);

// Its bytes alone, shared, as the video decoder reads them from memory.
Result<std::shared_ptr<const std::vector<std::uint8_t>>> packagedBytes(std::string_view path);

}  // namespace trellan::assets
