#pragma once
// Argument parsing for every command, through CLI11: "--opt value" and "--opt=value" alike,
// the command's own usage text as its help, and one way of reporting a usage error.

#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "cli/commands.h"

namespace trellan::cli {

// Parses `args` into the options declared on `app`. Returns none when the command should
// go on, or the exit status to return now: 0 after --help or -h (the usage on standard
// output), 2 after a usage error (the message and the usage on standard error). An argument
// that no option or positional takes is an error naming it.
std::optional<int> parseCommandLine(CLI::App& app, std::string_view command, std::string_view usage,
                                    Args args);

// A usage error with exactly this message, for option callbacks that check a value.
[[noreturn]] void rejectValue(const std::string& message);

}  // namespace trellan::cli
