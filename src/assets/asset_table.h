#pragma once
// Files packed into the executables at build time, each compressed with brotli, and looked
// up from memory by path. The program's own table (packaged_assets.h) holds the landmark
// models and the demo clips; tests build tables of their own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace trellan::assets {

// One packed file, as the build's generator writes it.
struct PackedAsset {
    std::string_view key;                  // absolute path, e.g. "/models/face_landmark.tflite"
    std::span<const std::uint8_t> packed;  // the brotli stream
    std::size_t size = 0;                  // bytes once unpacked
    std::uint64_t checksum = 0;            // assetChecksum() of the unpacked bytes
};

struct Asset {
    std::string key;
    std::vector<std::uint8_t> bytes;
    std::string_view contentType;  // see content_type.h
};

// 64-bit FNV-1a: a checksum that catches a damaged entry whose brotli stream still decodes.
std::uint64_t assetChecksum(std::span<const std::uint8_t> bytes);

// The entry's bytes in a fresh buffer. "corrupt" when the stream does not decode, decodes to
// more or fewer bytes than declared or to bytes with another checksum; nothing partial is
// ever returned.
Result<std::vector<std::uint8_t>> unpackAsset(const PackedAsset& entry);

// The asset a path names (see assetKey() for the path rules). "missing", naming the key,
// when the table has no such entry or the entry is corrupt. There is no fallback to another
// file: a model or a clip served in place of another would only fail later and less clearly.
Result<Asset> lookupAsset(std::span<const PackedAsset> table, std::string_view path);

}  // namespace trellan::assets
