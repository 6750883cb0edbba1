#pragma once
// The content type of a packaged asset: first from the content's leading bytes, then, when
// they name no binary format, from the key's extension.

#include <cstdint>
#include <span>
#include <string_view>

namespace trellan::assets {

// The type a known binary signature at the start of the bytes names, or "" for none. Text
// formats are not recognised here: they are left to the extension.
std::string_view sniffContentType(std::span<const std::uint8_t> bytes);

// The type for the key's extension (after the last "." of the last path segment, in any
// letter case); "application/octet-stream" for no or an unknown extension.
std::string_view extensionContentType(std::string_view key);

// Sniffing, then the extension; ".svg" files are never sniffed.
std::string_view contentTypeOf(std::string_view key, std::span<const std::uint8_t> bytes);

}  // namespace trellan::assets
