// trellan-cli: headless tools over the posture engine.

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/output.h"

namespace trellan::cli {
namespace {

// printUsage lists the commands in this order; "update" exists only in builds that define
// TRELLAN_CLI_UPDATE.
constexpr Command kCommands[] = {
    {"replay", "score a recorded landmark stream against a baseline", runReplay},
    {"calibrate", "turn a recorded landmark stream into a baseline", runCalibrate},
    {"detect", "find pose and face landmarks in images or videos", runDetect},
    {"bench", "measure the detection pipeline's speed and memory", runBench},
    {"store", "read, write, export and import the stored records", runStore},
    {"settings", "show or change the settings", runSettings},
    {"history", "show the activity history", runHistory},
    {"dashboard", "show the dashboard's figures: today, split, top issues, trend", runDashboard},
    {"coach", "coach a video or a recorded landmark stream, headless", runCoach},
#ifdef TRELLAN_CLI_UPDATE
    {"update", "check for a newer release of Trellan, or install it", runUpdate},
#endif
};

void printUsage(std::FILE* out) {
    std::fprintf(out, "usage: trellan-cli <command> [options]\n\ncommands:\n");
    for (const auto& c : kCommands) {
        // The precision fields print each string_view by its length, since its data need not end
        // in a null byte; names are padded to ten columns.
        std::fprintf(out, "  %-10.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                     static_cast<int>(c.summary.size()), c.summary.data());
    }
    std::fprintf(out, "\nRun 'trellan-cli <command> --help' for a command's options.\n");
}

}  // namespace
}  // namespace trellan::cli

int main(int argc, char** argv) {
    using namespace trellan::cli;
    // With no command name, usage goes to standard error and the exit status is 2.
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(stdout);
        // Goes through finishOutput so a failed write of the help text turns the exit status into
        // 1.
        return finishOutput("help", 0);
    }
    for (const auto& c : kCommands) {
        if (c.name != name) continue;
        // Commands report their failures themselves; this only keeps a fault we missed, or
        // memory running out, from ending in an abort.
        try {
            // The command receives only the arguments after its name, as views into argv.
            std::vector<std::string_view> args(argv + 2, argv + argc);
            return c.run(args);
        } catch (const std::bad_alloc&) {
            printError(c.name, "out of memory");
        } catch (const std::exception& e) {
            printError(c.name, std::string("unexpected failure: ") + e.what());
        }
        // Reached only after a caught exception, which ends with status 2.
        return 2;
    }
    // The name is quoted and escaped, so control characters typed as a command cannot reach the
    // terminal raw.
    std::fprintf(stderr, "trellan-cli: unknown command %s\n", quotedName(name).c_str());
    printUsage(stderr);
    return 2;
}
