// Signs a release archive for the update test with a fresh key, as minisign would: writes
// public.b64 (the configured form of the public key) and signature.b64 (the manifest's form)
// into a folder. usage: update_release_signer ARCHIVE OUT_DIR

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "../shell/update/minisign_signer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: update_release_signer ARCHIVE OUT_DIR\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "update_release_signer: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string data(std::istreambuf_iterator<char>(in), {});
    const trellan::update::testing::Signer signer;
    const std::string dir = argv[2];
    std::ofstream(dir + "/public.b64") << signer.publicKeyText();
    std::ofstream(dir + "/signature.b64") << signer.signatureText(data, true);
    return 0;
}
