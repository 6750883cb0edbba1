// Test helper: one writer among several running at once on the store at argv[1]. It first
// reads standard input to its end, so that a test can start many writers at the same moment
// by closing one pipe. Modes:
//   count KEY N       N read-modify-writes, each adding 1 to the whole number stored under KEY
//   settings F=JSON   loads the settings, then changes field F, as `trellan-cli settings` does
//   lock              takes the recorder lock, prints "locked" (or the error) and holds the
//                     lock until standard input ends (this mode does not wait first)

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include <unistd.h>

#include "base/json_text.h"
#include "store/key_value_store.h"
#include "store/recorder_lock.h"
#include "store/settings.h"

namespace {

void waitForEndOfInput() {
    char buf[64];
    while (read(0, buf, sizeof buf) > 0) {
    }
}

long long wholeNumber(const std::optional<std::string>& text) {
    long long n = 0;
    if (text) std::from_chars(text->data(), text->data() + text->size(), n);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace trellan;
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: store_update_writer STORE count KEY N | settings F=JSON | lock\n");
        return 2;
    }
    const std::string_view mode = argv[2];
    if (mode == "lock") {
        auto lock = RecorderLock::acquire(argv[1]);
        std::printf("%s\n", lock ? "locked" : lock.error().message.c_str());
        std::fflush(stdout);
        if (!lock) return 3;
        waitForEndOfInput();
        return 0;
    }
    waitForEndOfInput();
    auto opened = SqliteStore::open(argv[1]);
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().message.c_str());
        return 3;
    }
    KeyValueStore& store = **opened;
    if (mode == "count" && argc == 5) {
        const long long rounds = wholeNumber(std::string(argv[4]));
        for (long long i = 0; i < rounds; ++i) {
            const bool ok = store.update(argv[3], [](const std::optional<std::string>& text) {
                return std::optional<std::string>(std::to_string(wholeNumber(text) + 1));
            });
            if (!ok) {
                std::fprintf(stderr, "update %lld failed\n", i);
                return 4;
            }
        }
        return 0;
    }
    if (mode == "settings" && argc == 4) {
        const std::string_view assignment = argv[3];
        const auto eq = assignment.find('=');
        const auto value = parseJson(assignment.substr(eq + 1));
        if (eq == std::string_view::npos || !value) return 2;
        const auto patch = settingsPatchFor(assignment.substr(0, eq), *value);
        if (!patch) {
            std::fprintf(stderr, "%s\n", patch.error().message.c_str());
            return 2;
        }
        const Settings live = loadSettings(store);
        (void)updateSettings(store, live, *patch);
        return 0;
    }
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
