#pragma once
// Turning a requested path into a key of the packaged asset table, by the rules the web
// pages' asset requests follow: one trailing "/" removed, then percent-decoded as UTF-8.

#include <string>
#include <string_view>

namespace trellan::assets {

// The table key for a path: one trailing "/" removed; "%XX" escapes decoded to bytes (a "%"
// not followed by two hex digits stays as it is); the bytes read as UTF-8, each invalid
// sequence replaced by U+FFFD; a leading "/" added when missing. "" and "/" give "/".
std::string assetKey(std::string_view path);

// Bytes read as UTF-8, with each maximal invalid subsequence replaced by one U+FFFD (the
// substitution the Unicode standard recommends, as browsers decode).
std::string toValidUtf8(std::string_view bytes);

}  // namespace trellan::assets
