// Signs a release archive for the update tests as the release script does (prehashed, the
// trusted comment naming the archive and its version, read from its name
// trellan-VERSION-linux-x86_64.tar.gz): writes public.b64 (the configured form of the public
// key) and signature.b64 (the manifest's form) into a folder. A fresh key, or with --test-key
// the fixed key built into the test copy of the privileged helper; --version V signs the
// archive as version V whatever its name says; --old V also writes signature-old.b64, the same
// key's signature of the same bytes as the release trellan-V (a genuine older release).
// usage: update_release_signer ARCHIVE OUT_DIR [--test-key] [--version V] [--old V]

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../update/minisign_signer.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: update_release_signer ARCHIVE OUT_DIR [--test-key] [--version V] [--old V]\n");
        return 2;
    }
    bool testKey = false;
    std::string version;
    std::string old;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--test-key") {
            testKey = true;
        } else if (arg == "--version" && i + 1 < argc) {
            version = argv[++i];
        } else if (arg == "--old" && i + 1 < argc) {
            old = argv[++i];
        } else {
            std::fprintf(stderr, "update_release_signer: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "update_release_signer: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string data(std::istreambuf_iterator<char>(in), {});
    const std::string file = std::filesystem::path(argv[1]).filename().string();
    const std::string prefix = "trellan-";
    const std::string suffix = "-linux-x86_64.tar.gz";
    if (version.empty() && file.size() > prefix.size() + suffix.size() &&
        file.rfind(prefix, 0) == 0 &&
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
        version = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    if (version.empty()) {
        std::fprintf(stderr, "update_release_signer: %s names no version\n", file.c_str());
        return 2;
    }
    using trellan::update::testing::Signer;
    const Signer signer = testKey ? Signer::testKey() : Signer();
    const std::string dir = argv[2];
    std::ofstream(dir + "/public.b64") << signer.publicKeyText();
    std::ofstream(dir + "/signature.b64") << signer.releaseSignature(data, version, file);
    if (!old.empty())
        std::ofstream(dir + "/signature-old.b64") << signer.releaseSignature(data, old);
    return 0;
}
