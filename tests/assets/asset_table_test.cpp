/*
 * Tests the asset layer from request path to bytes. assetKey turns a path into a table key, and
 * toValidUtf8 repairs invalid UTF-8. contentTypeOf picks a type from the leading bytes, then from
 * the key's extension. unpackAsset and lookupAsset turn a Brotli-compressed entry back into its
 * bytes, and refuse it when the stream, the declared size or the checksum disagree. The helpers
 * build a known-good entry by compressing a buffer and recording the original's size and
 * assetChecksum, so most cases damage one field of a valid entry. The last test checks the table
 * built into the program against the files on disk.
 */
#include "assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "assets/asset_path.h"
#include "assets/content_type.h"
#include "assets/packaged_assets.h"

namespace {

using namespace trellan::assets;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes compress(const Bytes& bytes, int quality = 5) {
    // The buffer starts at the encoder's bound plus some slack. BrotliEncoderCompress reads `size`
    // as the capacity and writes back the bytes it actually used, so the resize below trims the
    // buffer to the real stream.
    Bytes out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64);
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                      bytes.size(), bytes.data(), &size, out.data()));
    out.resize(size);
    return out;
}

// std::mt19937 is fully specified, so a given seed yields the same bytes on every platform. Each
// 32-bit draw is cut to its low 8 bits.
Bytes randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// Text-like bytes compress well, so a single damaged byte lands in a long stream.
Bytes compressibleBytes(std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>("posture "[i % 8] + i / 4096);
    return out;
}

// The declared size and checksum describe the uncompressed original, not the packed bytes. The
// field order (key, packed bytes, size, checksum) matches every other PackedAsset built in this
// file.
PackedAsset entryFor(std::string_view key, const Bytes& packed, const Bytes& original) {
    return {key, packed, original.size(), assetChecksum(original)};
}

TEST(AssetPath, KeysFollowTheRequestRules) {
    struct Case {
        const char* name;
        std::string path;
        std::string key;
    };
    // These cases pin the order of the steps. Only one trailing slash is dropped, and it is
    // dropped before percent-decoding, so "/demo%2F" keeps its decoded slash. Decoding runs once,
    // so "%2541" becomes "%41". Malformed escapes stay literal. Decoded bytes then go through the
    // UTF-8 repair. The leading-slash check happens after decoding, so "%2Fx" gives "/x" and not
    // "//x".
    const Case cases[] = {
        {"plain key", "/models/face_landmark.tflite", "/models/face_landmark.tflite"},
        {"one trailing slash removed", "/demo/", "/demo"},
        {"only one trailing slash removed", "/demo//", "/demo/"},
        {"slash removed before decoding", "/demo%2F", "/demo/"},
        {"empty path is the root", "", "/"},
        {"root stays the root", "/", "/"},
        {"leading slash added", "demo/demo.mp4", "/demo/demo.mp4"},
        {"space escape decoded", "/my%20clip.mp4", "/my clip.mp4"},
        {"escapes in either letter case", "/%4a%4B", "/JK"},
        {"decoded once only", "/%2541", "/%41"},
        {"escape without digits kept", "/100%", "/100%"},
        {"escape with one digit kept", "/a%4", "/a%4"},
        {"escape with a non-hex digit kept", "/a%zz", "/a%zz"},
        {"encoded UTF-8 decoded", "/caf%C3%A9", "/caf\xC3\xA9"},
        {"invalid byte replaced", "/a%FFb",
         "/a\xEF\xBF\xBD"
         "b"},
        {"cut sequence replaced once", "/a%E2%82", "/a\xEF\xBF\xBD"},
        {"raw invalid byte replaced", "/a\x80", "/a\xEF\xBF\xBD"},
        {"encoded NUL kept as a byte", "/a%00b", std::string("/a\0b", 4)},
        {"decoded slash-less path gets its slash", "%2Fx", "/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(assetKey(c.path), c.key);
    }
}

TEST(AssetPath, InvalidUtf8IsReplacedByMaximalSubparts) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string valid;
    };
    // U+FFFD, the replacement character, in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    // Each byte that can neither start nor continue a valid sequence is its own error. C0 never
    // starts one, so "\xC0\xAF" gives two replacements. F4 90 lies past U+10FFFF, so F4 and each
    // following byte count separately, giving four. A valid prefix that is cut short, such as E2
    // 82 before 'a', is a single error.
    const Case cases[] = {
        {"ascii untouched", "abc", "abc"},
        {"valid two to four bytes untouched", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone continuation byte", "\x80", r},
        {"two continuation bytes are two errors", "\x80\x80", r + r},
        {"overlong two-byte form", "\xC0\xAF", r + r},
        {"overlong three-byte form", "\xE0\x80\xAF", r + r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"F5 never starts a sequence", "\xF5", r},
        {"truncated three-byte form is one error",
         "\xE2\x82"
         "a",
         r + "a"},
        {"truncated four-byte form at the end", "\xF0\x9F\x98", r},
        {"valid after an error", "\xFF\xC3\xA9", r + "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toValidUtf8(c.bytes), c.valid);
    }
}

TEST(ContentType, SniffingFirstThenTheExtension) {
    // mp4Head carries a box size and then "ftyp" at offset 4. taskHead carries the zip signature
    // at offset 2 rather than 0.
    const std::string mp4Head = std::string("\0\0\0\x20", 4) + "ftypisom";
    const std::string taskHead = std::string("\0\0PK\x03\x04", 6);
    struct Case {
        const char* name;
        std::string key;
        std::string head;
        std::string_view type;
    };
    // Sniffing wins over the extension (PNG bytes under .txt), except for svg, which is typed by
    // extension alone. WebP needs RIFF at offset 0 as well as WEBP at offset 8. Extensions match
    // in any letter case. Neither a dot file nor a dotted folder name gives a known type. Two
    // bytes match no signature.
    const Case cases[] = {
        {"mp4 by content", "/videos/clip.bin", mp4Head, "video/mp4"},
        {"mp4 by extension", "/demo/demo.mp4", "", "video/mp4"},
        {"wasm by content", "/wasm/x.wasm", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
        {"model is not sniffed as zip", "/models/face_landmarker.task", taskHead,
         "application/octet-stream"},
        {"zip at offset 0", "/x", "PK\x03\x04rest", "application/zip"},
        {"png by content despite extension", "/icon.txt", "\x89PNG\r\n\x1a\nIHDR", "image/png"},
        {"webp needs its RIFF", "/a.webp", std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"WEBP without RIFF is not webp", "/a", std::string("XXXX\0\0\0\0WEBPVP8 ", 16),
         "application/octet-stream"},
        {"svg never sniffed", "/trellan.svg", "\x89PNG\r\n\x1a\n", "image/svg+xml"},
        {"svg extension in capitals", "/LOGO.SVG", "<svg", "image/svg+xml"},
        {"html text by extension", "/index.html", "<!doctype html>", "text/html"},
        {"javascript", "/assets/index.js", "export {}", "text/javascript"},
        {"module javascript", "/a.mjs", "", "text/javascript"},
        {"stylesheets", "/a.styl", "", "text/css"},
        {"less", "/a.less", "", "text/css"},
        {"sass", "/a.sass", "", "text/css"},
        {"css", "/a.css", "", "text/css"},
        {"csv", "/a.csv", "", "text/csv"},
        {"icon", "/favicon.ico", "", "image/vnd.microsoft.icon"},
        {"json", "/a.json", "{}", "application/json"},
        {"json-ld", "/a.jsonld", "{}", "application/ld+json"},
        {"rtf", "/a.rtf", "{\\rtf", "application/rtf"},
        {"text", "/a.txt", "hi", "text/plain"},
        {"bin", "/a.bin", "", "application/octet-stream"},
        {"unknown extension", "/a.tflite", "TFL3", "application/octet-stream"},
        {"dot file has no known extension", "/wasm/.bundle-version", "0.10.35",
         "application/octet-stream"},
        {"dot in a folder name is no extension", "/a.css/file", "", "application/octet-stream"},
        {"too short to sniff", "/a", "\xFF\xD8", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes head = bytesOf(c.head);
        EXPECT_EQ(contentTypeOf(c.key, head), c.type);
    }
}

TEST(AssetTable, UnpacksWhatWasPackedAtEverySize) {
    // Around the decoder's 4096-byte steps, and incompressible data larger than a step.
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {42}},
        {"one step less one", compressibleBytes(4095)},
        {"one step", compressibleBytes(4096)},
        {"one step and one", compressibleBytes(4097)},
        {"many steps of text", compressibleBytes(300'000)},
        {"incompressible", randomBytes(70'000, 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = compress(c.bytes);
        auto out = unpackAsset(entryFor("/x", packed, c.bytes));
        // ASSERT returns from the whole test, so a failed case is never dereferenced, and the
        // cases after it don't run.
        ASSERT_TRUE(out) << out.error().message;
        EXPECT_EQ(*out, c.bytes);
    }
}

TEST(AssetTable, CorruptEntriesAreMissingNeverHalfRead) {
    const Bytes original = compressibleBytes(50'000);
    const Bytes packed = compress(original);
    const std::uint64_t sum = assetChecksum(original);
    // The first half of a valid stream ends early instead of being malformed, so it is reported as
    // cut short.
    Bytes cut(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
    Bytes trailing = packed;
    trailing.push_back(0);
    Bytes garbage = randomBytes(packed.size(), 3);
    struct Case {
        const char* name;
        PackedAsset entry;
        std::string reason;
    };
    // Every case carries the code "corrupt" and is told apart only by a message fragment.
    // Declaring 49999 bytes gets a message naming both 50000 and 49999. Declaring 0 for a
    // non-empty stream says "more than". An empty byte span with a nonzero declared size counts as
    // cut short.
    const Case cases[] = {
        {"stream cut short", {"/x", cut, original.size(), sum}, "cut short"},
        {"declared size too small",
         {"/x", packed, original.size() - 1, sum},
         "50000 bytes, not 49999"},
        {"declared size too large", {"/x", packed, original.size() + 1, sum}, "unpacks to"},
        {"declared empty", {"/x", packed, 0, sum}, "more than"},
        {"checksum differs", {"/x", packed, original.size(), sum ^ 1}, "checksum"},
        {"bytes after the stream", {"/x", trailing, original.size(), sum}, "follow"},
        {"not brotli at all", {"/x", garbage, original.size(), sum}, "corrupt"},
        {"no bytes at all", {"/x", {}, original.size(), sum}, "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = unpackAsset(c.entry);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().code, "corrupt");
        EXPECT_NE(out.error().message.find(c.reason), std::string::npos) << out.error().message;

        // Through lookupAsset, the same broken entry is reported as "missing", with the quoted
        // key. To a caller, a corrupt entry looks exactly like an absent one and never yields part
        // of its bytes.
        const PackedAsset table[] = {c.entry};
        auto looked = lookupAsset(table, "/x");
        ASSERT_FALSE(looked);
        EXPECT_EQ(looked.error().code, "missing");
        EXPECT_NE(looked.error().message.find("'/x'"), std::string::npos);
    }
}

TEST(AssetTable, EveryDamagedByteIsCaught) {
    // A flipped bit either breaks the stream or changes the bytes; both must be refused.
    const Bytes original = compressibleBytes(20'000);
    const Bytes packed = compress(original);
    for (std::size_t i = 0; i < packed.size(); ++i) {
        Bytes damaged = packed;
        // Bit 4 of each packed byte is flipped, one byte per iteration. That is one full decode of
        // 20,000 bytes for every byte of the stream. A result that still decodes must equal the
        // original exactly.
        damaged[i] ^= 0x10;
        auto out = unpackAsset(entryFor("/x", damaged, original));
        if (out) {
            EXPECT_EQ(*out, original) << "byte " << i;  // some bits are padding
        }
    }
}

TEST(AssetTable, LookupNormalisesThePathAndTypesTheContent) {
    // The explicit length of 16 keeps the leading NULs and everything after them. "ftyp" at offset
    // 4 makes this sniff as mp4.
    const Bytes clip =
        bytesOf(std::string("\0\0\0\x18"
                            "ftypmp42rest",
                            16));
    // The zip signature sits at offset 2, as in the earlier .task case, so the type stays
    // application/octet-stream.
    const Bytes model = bytesOf(std::string("\0\0PK\x03\x04model", 11));
    const Bytes packedClip = compress(clip), packedModel = compress(model);
    const PackedAsset table[] = {entryFor("/demo/my clip.mp4", packedClip, clip),
                                 entryFor("/models/face.task", packedModel, model)};
    struct Case {
        const char* name;
        std::string path;
        std::string key;  // empty: missing
        std::string_view type;
    };
    // Lookup applies the same key rules and then needs an exact match. Nothing is appended, "/"
    // has no index page, and letter case matters. An empty key marks a case that must be missing.
    const Case cases[] = {
        {"exact key", "/models/face.task", "/models/face.task", "application/octet-stream"},
        {"trailing slash", "/models/face.task/", "/models/face.task", "application/octet-stream"},
        {"no leading slash", "models/face.task", "/models/face.task", "application/octet-stream"},
        {"escaped space", "/demo/my%20clip.mp4", "/demo/my clip.mp4", "video/mp4"},
        {"no html twin", "/models/face", "", ""},
        {"no index page", "/", "", ""},
        {"case matters", "/MODELS/face.task", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto asset = lookupAsset(table, c.path);
        if (c.key.empty()) {
            ASSERT_FALSE(asset);
            EXPECT_EQ(asset.error().code, "missing");
            EXPECT_NE(asset.error().message.find("no such entry"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(asset) << asset.error().message;
        EXPECT_EQ(asset->key, c.key);
        EXPECT_EQ(asset->contentType, c.type);
        // The bytes are compared with the uncompressed input, so this checks that lookup unpacks
        // the entry.
        EXPECT_EQ(asset->bytes, c.key == "/models/face.task" ? model : clip);
    }
}

// The program's own table holds exactly the files it was built from.
TEST(PackagedAssets, HoldTheModelsAndClipsTheBuildFetched) {
    namespace fs = std::filesystem;
    // The models are read from the build tree and the demo clips from the source tree. Both
    // directories come from compile-time definitions.
    const fs::path models = fs::path(TRELLAN_BINARY_DIR) / "models";
    const fs::path demo = fs::path(TRELLAN_SOURCE_DIR) / "assets/demo";
    struct Case {
        const char* key;
        fs::path file;
        std::string_view type;
    };
    const Case cases[] = {
        {"/models/pose_detection.tflite", models / "pose_detection.tflite",
         "application/octet-stream"},
        {"/models/pose_landmark_full.tflite", models / "pose_landmark_full.tflite",
         "application/octet-stream"},
        {"/models/face_detection_short_range.tflite", models / "face_detection_short_range.tflite",
         "application/octet-stream"},
        {"/models/face_landmark.tflite", models / "face_landmark.tflite",
         "application/octet-stream"},
        {"/models/geometry_pipeline_metadata_landmarks.binarypb",
         models / "geometry_pipeline_metadata_landmarks.binarypb", "application/octet-stream"},
        {"/demo/demo.mp4", demo / "demo.mp4", "video/mp4"},
        {"/demo/bench_clip.mp4", demo / "bench_clip.mp4", "video/mp4"},
    };
    // The count is checked first, so an extra or missing entry fails even when every listed key
    // resolves.
    ASSERT_EQ(packagedAssets().size(), std::size(cases));
    // Keys must be strictly ascending. This comparison of neighbouring pairs catches duplicates as
    // well as disorder.
    for (std::size_t i = 1; i < packagedAssets().size(); ++i)
        EXPECT_LT(packagedAssets()[i - 1].key, packagedAssets()[i].key);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::ifstream in(c.file, std::ios::binary);
        ASSERT_TRUE(in) << c.file;
        // The whole file is read as raw bytes. The empty braces are a default istreambuf_iterator,
        // which marks end of stream.
        const Bytes expected(std::istreambuf_iterator<char>(in), {});
        auto asset = lookupPackagedAsset(c.key);
        ASSERT_TRUE(asset) << asset.error().message;
        EXPECT_EQ(asset->bytes, expected);
        EXPECT_EQ(asset->contentType, c.type);
    }
}

}  // namespace
