#pragma once
// Runs the built trellan-cli as a user would, with a given standard input; or one of its
// commands inside the test's own process.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/commands.h"

namespace trellan::testing {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::filesystem::path scratchDir() {
    auto dir =
        std::filesystem::temp_directory_path() / ("trellan-cli-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::filesystem::path writeScratch(const std::string& name, const std::string& text) {
    const auto p = scratchDir() / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

// `args` is passed to the shell as written; quote paths with spaces yourself.
inline CliRun runCli(const std::string& args, const std::string& input = "") {
    const auto dir = scratchDir();
    const auto in = dir / "stdin";
    const auto out = dir / "stdout";
    const auto err = dir / "stderr";
    std::ofstream(in, std::ios::binary) << input;
    const std::string cli = std::string(TRELLAN_BINARY_DIR) + "/src/cli/trellan-cli";
    const std::string cmd = "'" + cli + "' " + args + " < '" + in.string() + "' > '" +
                            out.string() + "' 2> '" + err.string() + "'";
    const int status = std::system(cmd.c_str());
    CliRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

// `s` in single quotes for bash, whatever bytes it holds.
inline std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One run of the built trellan-cli under bash, for the cases a plain run cannot show.
struct CliCall {
    std::vector<std::string> args;  // quoted one by one
    std::string input;              // standard input
    std::string stdinFrom;          // instead of `input`: a redirection source, e.g. <(...)
    std::string rawTail;            // appended unquoted, e.g. a process substitution
    std::string stdoutTo;           // where standard output goes; empty: captured
    std::string setup;              // bash commands run first (ulimit, trap)
    // The harness kills a run that takes longer: a blocked read shows as exit status 137.
    int timeoutSeconds = 120;
};

inline CliRun runCli(const CliCall& call) {
    const auto dir = scratchDir();
    const auto in = dir / "stdin";
    const auto out = dir / "stdout";
    const auto err = dir / "stderr";
    std::ofstream(in, std::ios::binary) << call.input;
    std::ofstream(out, std::ios::trunc);
    // Appended piece by piece: GCC 12 warns falsely about "literal" + std::string&&.
    std::string line = call.setup;
    if (!line.empty()) line += "; ";
    line += "exec timeout -s KILL ";
    line += std::to_string(call.timeoutSeconds);
    line += ' ';
    line += shellQuoted(std::string(TRELLAN_BINARY_DIR) + "/src/cli/trellan-cli");
    for (const auto& a : call.args) {
        line += ' ';
        line += shellQuoted(a);
    }
    if (!call.rawTail.empty()) {
        line += ' ';
        line += call.rawTail;
    }
    line += " < ";
    line += call.stdinFrom.empty() ? shellQuoted(in.string()) : call.stdinFrom;
    line += " > ";
    line += shellQuoted(call.stdoutTo.empty() ? out.string() : call.stdoutTo);
    line += " 2> ";
    line += shellQuoted(err.string());
    std::string command = "bash -c ";
    command += shellQuoted(line);
    const int status = std::system(command.c_str());
    CliRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

// One command of trellan-cli run in this process, as the program's main would run it, with
// its standard output and error captured. For tables of cases that need only the command's
// answer (usage, argument errors), where starting the program once a case would cost more
// than the cases themselves. Nothing may be read from standard input.
inline CliRun runInProcess(int (*command)(cli::Args), const std::vector<std::string>& args) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    CliRun r;
    r.exitCode = command(views);
    r.out = ::testing::internal::GetCapturedStdout();
    r.err = ::testing::internal::GetCapturedStderr();
    return r;
}

// A frame line with the nose, ears and shoulders placed as given; other landmarks centred.
inline std::string frameLine(double t, double shoulderHalfWidth = 0.15, double noseY = 0.4,
                             double earVisibility = 0.9, const std::string& face = "null") {
    std::ostringstream s;
    s << "{\"t\":" << t << ",\"pose\":[";
    for (int i = 0; i < 33; ++i) {
        double x = 0.5, y = 0.5, v = 0.9;
        if (i == 0) y = noseY;
        if (i == 7) x = 0.56, y = 0.38, v = earVisibility;
        if (i == 8) x = 0.44, y = 0.38, v = earVisibility;
        if (i == 11) x = 0.5 + shoulderHalfWidth, y = 0.6;
        if (i == 12) x = 0.5 - shoulderHalfWidth, y = 0.6;
        s << (i ? "," : "") << "[" << x << "," << y << ",0," << v << "]";
    }
    s << "],\"face\":" << face << "}\n";
    return s.str();
}

}  // namespace trellan::testing
