#pragma once
// The subcommands of trellan-cli. Each takes the arguments after its own name and returns
// the process exit status: 0 success, 1 a negative answer (e.g. a key is absent), 2 bad
// input or usage.

#include <span>
#include <string_view>

namespace trellan::cli {

using Args = std::span<const std::string_view>;

int runReplay(Args args);
int runCalibrate(Args args);
int runDetect(Args args);
int runBench(Args args);
int runStore(Args args);
int runSettings(Args args);
int runHistory(Args args);
int runDashboard(Args args);
int runCoach(Args args);
// Present only in builds with Qt (TRELLAN_CLI_UPDATE).
int runUpdate(Args args);

struct Command {
    std::string_view name;
    std::string_view summary;
    int (*run)(Args);
};

}  // namespace trellan::cli
