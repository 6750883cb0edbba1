// Any bytes given as a release archive unpack inside the new folder or leave nothing behind.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "update/extract.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    // One scratch folder for the whole run, removed when the fuzzer exits.
    struct Scratch {
        fs::path path;
        Scratch() {
            char pattern[] = "/tmp/trellan-archive-fuzz-XXXXXX";
            if (!::mkdtemp(pattern)) std::abort();
            path = pattern;
        }
        ~Scratch() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static const Scratch scratch;
    const fs::path& root = scratch.path;
    const fs::path dest = root / "new";
    trellan::update::ExtractLimits limits;
    limits.maxTotalBytes = 8 << 20;
    limits.maxEntryBytes = 4 << 20;
    const auto r = trellan::update::extractArchive({data, size}, dest, limits);
    if (!r && fs::exists(dest)) std::abort();
    // Only the new folder ever appears beside it.
    for (const auto& e : fs::directory_iterator(root))
        if (e.path() != dest) std::abort();
    std::error_code ec;
    fs::remove_all(dest, ec);
    return 0;
}
