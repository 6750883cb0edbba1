// trellan-update-helper: installs a signed release over the installation it belongs to, for
// an installation folder the user may not write. It runs with administrator rights (through
// pkexec), so it trusts nothing it is given: the folder is its own installation, the archive
// arrives on standard input and is verified with the key built into the helper before one
// file of it is unpacked, and every path it works on is root's alone.
//
// usage: trellan-update-helper --signature BASE64 < ARCHIVE
// Exit status: 0 installed; 1 refused or failed, the installation as it was.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "update/privileged_update.h"

namespace {

constexpr const char* kUsage = "usage: trellan-update-helper --signature BASE64 < ARCHIVE\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "trellan-update-helper: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace trellan::update;
    try {
        if (argc != 3 || std::string_view(argv[1]) != "--signature") {
            std::fputs(kUsage, stderr);
            return fail(
                "it takes the signature only; the folder it updates is its own "
                "installation");
        }
        if (::isatty(STDIN_FILENO)) return fail("the release archive must come on standard input");
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (ec) return fail("cannot tell where the helper lies: " + ec.message());
        auto installDir = helperInstallation(exe);
        if (!installDir) return fail(installDir.error().message);

        PrivilegedUpdate setup;
        setup.installDir = *installDir;
        // Built in, never read from the environment: pkexec's caller chooses that.
        setup.publicKey = TRELLAN_UPDATE_PUBLIC_KEY;
        setup.currentVersion = TRELLAN_VERSION;
        if (auto r = runPrivilegedUpdate(STDIN_FILENO, argv[2], setup); !r)
            return fail(r.error().message);
        return 0;
    } catch (const std::exception& e) {
        return fail(std::string("unexpected failure: ") + e.what());
    }
}
