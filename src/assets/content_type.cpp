/*
 * Picks a content type for a packaged asset. contentTypeOf tries sniffContentType first, which
 * scans a signature table in order for magic bytes at fixed offsets, so the first match wins. When
 * nothing matches, extensionContentType looks the lower-cased extension up in a second table and
 * ends at octet-stream. lowerExtension serves both that lookup and the ".svg" bypass.
 */
#include "assets/content_type.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace trellan::assets {

namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";

// A format is claimed only when magic appears exactly at offset bytes from the start.
struct Signature {
    std::size_t offset;
    std::string_view magic;
    std::string_view type;
};

// Formats a packaged asset may have. A model file (.task) starts with two zero bytes before
// its zip archive, so the zip signature at offset 0 does not claim it.
constexpr Signature kSignatures[] = {
    {4, "ftyp", "video/mp4"},
    {0, std::string_view("\0asm", 4), "application/wasm"},
    {0, "\x89PNG\r\n\x1a\n", "image/png"},
    {0, "\xFF\xD8\xFF", "image/jpeg"},
    {0, "GIF87a", "image/gif"},
    {0, "GIF89a", "image/gif"},
    {8, "WEBP", "image/webp"},
    {0, "wOFF", "font/woff"},
    {0, "wOF2", "font/woff2"},
    {0, "%PDF-", "application/pdf"},
    {0, "\x1F\x8B", "application/gzip"},
    {0, "PK\x03\x04", "application/zip"},
};

struct Extension {
    std::string_view extension;
    std::string_view type;
};

constexpr Extension kExtensions[] = {
    {"css", "text/css"},
    {"less", "text/css"},
    {"sass", "text/css"},
    {"styl", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"ico", "image/vnd.microsoft.icon"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"json", "application/json"},
    {"jsonld", "application/ld+json"},
    {"mp4", "video/mp4"},
    {"rtf", "application/rtf"},
    {"svg", "image/svg+xml"},
    {"txt", "text/plain"},
};

// Only the last segment counts: "/a.b/Clip.MP4" gives "mp4", while "/a.b/clip" and "clip." give
// "". The unsigned char cast keeps tolower's argument in range.
std::string lowerExtension(std::string_view key) {
    const std::size_t slash = key.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace

std::string_view sniffContentType(std::span<const std::uint8_t> bytes) {
    // Explicit sizes keep embedded NULs, such as wasm's leading zero, in the comparison.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const Signature& s : kSignatures) {
        // The length test comes first, so a 3-byte input can match JPEG without substr running
        // past the end.
        if (text.size() >= s.offset + s.magic.size() &&
            text.substr(s.offset, s.magic.size()) == s.magic) {
            // RIFF is WebP's container; the "WEBP" form type alone is not enough.
            if (s.type == "image/webp" && text.substr(0, 4) != "RIFF") continue;
            return s.type;
        }
    }
    // An empty view is the "none" signal that contentTypeOf tests.
    return {};
}

std::string_view extensionContentType(std::string_view key) {
    const std::string ext = lowerExtension(key);
    for (const Extension& e : kExtensions) {
        // No extension gives "", which matches no entry and so falls to octet-stream.
        if (e.extension == ext) return e.type;
    }
    return kOctetStream;
}

std::string_view contentTypeOf(std::string_view key, std::span<const std::uint8_t> bytes) {
    // An .svg key always takes its type from the extension, even if its bytes begin with a listed
    // signature.
    if (lowerExtension(key) != "svg") {
        if (const std::string_view sniffed = sniffContentType(bytes); !sniffed.empty())
            return sniffed;
    }
    return extensionContentType(key);
}

}  // namespace trellan::assets
