// trellan-update-helper: swaps an unpacked release into an installation folder that the user
// may not write. It runs with administrator rights (through pkexec), so it trusts nothing it
// is given: every argument is checked again and the new files are copied before use.
//
// usage: trellan-update-helper --install-dir DIR --new-dir DIR
// Exit status: 0 done, 1 the swap failed (the installation is as it was), 2 refused.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "shell/update/privileged_swap.h"

int main(int argc, char** argv) {
    using namespace trellan::update;
    try {
        const std::vector<std::string_view> args(argv + 1, argv + argc);
        auto request = parseSwapArguments(args);
        if (!request) {
            std::fprintf(stderr,
                         "trellan-update-helper: %s\n"
                         "usage: trellan-update-helper --install-dir DIR --new-dir DIR\n",
                         request.error().message.c_str());
            return 2;
        }
        if (auto r = runPrivilegedSwap(*request); !r) {
            std::fprintf(stderr, "trellan-update-helper: %s\n", r.error().message.c_str());
            return r.error().code == "refused" ? 2 : 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "trellan-update-helper: unexpected failure: %s\n", e.what());
        return 1;
    }
}
