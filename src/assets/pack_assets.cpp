// trellan_pack_assets OUTPUT.cpp BLOB_DIR KEY=FILE...: compresses each file with brotli into
// BLOB_DIR and writes OUTPUT.cpp, which defines packagedAssets() over them. The compressed
// bytes go into the object file through the assembler's .incbin, which is far quicker to
// build than megabytes of array initialisers.

#include <brotli/encode.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "assets/asset_path.h"
#include "assets/asset_table.h"

namespace fs = std::filesystem;
using trellan::assets::PackedAsset;

namespace {

// Highest quality with the largest standard window: built once per change of the inputs,
// read at every start.
constexpr int kQuality = BROTLI_MAX_QUALITY;
constexpr int kWindowBits = BROTLI_MAX_WINDOW_BITS;

struct Input {
    std::string key;
    fs::path file;
};

bool readFile(const fs::path& file, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool writeFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

// A path as a string literal for the assembler.
std::string quoted(const std::string& text) {
    std::string out = "\\\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += "\\\\\\";
        out += c;
    }
    return out + "\\\"";
}

std::string cppString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

int fail(const std::string& message) {
    std::cerr << "trellan_pack_assets: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: trellan_pack_assets OUTPUT.cpp BLOB_DIR KEY=FILE...");
    const fs::path output = argv[1];
    const fs::path blobDir = argv[2];
    std::vector<Input> inputs;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t eq = arg.find('=');
        if (eq == std::string::npos) return fail("'" + arg + "' is not KEY=FILE");
        const std::string key = arg.substr(0, eq);
        // Keys are stored as lookups will normalise them, so every key can be found.
        if (trellan::assets::assetKey(key) != key) return fail("key '" + key + "' is not normal");
        inputs.push_back({key, arg.substr(eq + 1)});
    }
    if (inputs.empty()) return fail("no files to pack");
    std::sort(inputs.begin(), inputs.end(),
              [](const Input& a, const Input& b) { return a.key < b.key; });
    for (std::size_t i = 1; i < inputs.size(); ++i) {
        if (inputs[i].key == inputs[i - 1].key) return fail("key '" + inputs[i].key + "' twice");
    }
    std::error_code ec;
    fs::create_directories(blobDir, ec);

    std::ostringstream blobs, table;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::vector<std::uint8_t> bytes;
        if (!readFile(inputs[i].file, bytes)) return fail("cannot read " + inputs[i].file.string());
        std::vector<std::uint8_t> packed(BrotliEncoderMaxCompressedSize(bytes.size()) + 1024);
        std::size_t packedSize = packed.size();
        if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                                   bytes.data(), &packedSize, packed.data())) {
            return fail("cannot compress " + inputs[i].file.string());
        }
        packed.resize(packedSize);
        const std::uint64_t checksum = trellan::assets::assetChecksum(bytes);
        // The check the program will make, made now: a bad table never gets built.
        auto unpacked =
            trellan::assets::unpackAsset({inputs[i].key, packed, bytes.size(), checksum});
        if (!unpacked || *unpacked != bytes) return fail("round trip failed for " + inputs[i].key);

        const fs::path blob = fs::absolute(blobDir / ("asset" + std::to_string(i) + ".br"));
        if (!writeFile(blob, std::string(packed.begin(), packed.end())))
            return fail("cannot write " + blob.string());
        const std::string symbol = "trellan_packed_asset_" + std::to_string(i);
        // The checksums and sizes in the source also tell a compiler cache when the blob
        // behind the same .incbin line changed.
        blobs << "__asm__(\".pushsection .rodata.trellan_assets,\\\"a\\\",@progbits\\n\"\n"
              << "        \".balign 16\\n\"\n"
              << "        \".globl " << symbol << "\\n\"\n"
              << "        \".hidden " << symbol << "\\n\"\n"
              << "        \"" << symbol << ":\\n\"\n"
              << "        \".incbin " << quoted(blob.string()) << "\\n\"\n"
              << "        \".popsection\\n\");\n"
              << "extern \"C\" const std::uint8_t " << symbol << "[];\n";
        char line[160];
        std::snprintf(line, sizeof line, "%zu}, %zu, 0x%016" PRIx64 "ULL},\n", packedSize,
                      bytes.size(), checksum);
        table << "    {" << cppString(inputs[i].key) << ", {" << symbol << ", " << line;
        std::cerr << "packed " << inputs[i].key << ": " << bytes.size() << " -> " << packedSize
                  << " bytes\n";
    }

    std::ostringstream source;
    source << "// Generated by trellan_pack_assets; do not edit.\n"
           << "#include <cstdint>\n\n#include \"assets/packaged_assets.h\"\n\n"
           << blobs.str() << "\nnamespace trellan::assets {\n\nnamespace {\n"
           << "const PackedAsset kTable[] = {\n"
           << table.str() << "};\n}  // namespace\n\n"
           << "std::span<const PackedAsset> packagedAssets() { return kTable; }\n\n"
           << "}  // namespace trellan::assets\n";
    if (!writeFile(output, source.str())) return fail("cannot write " + output.string());
    return 0;
}
