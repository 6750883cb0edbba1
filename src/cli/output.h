#pragma once
// What the commands print. Standard output remembers a failed write, so that a full disk or a
// closed pipe ends the command with exit status 1 instead of a false success; messages on
// standard error never carry raw control characters or invalid UTF-8 from names.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace trellan::cli {

// Writes `text` to standard output; a failed write is remembered for finishOutput.
void writeOut(std::string_view text);

// Writes one JSON line to standard output.
void printJsonLine(const nlohmann::ordered_json& value);

// Flushes standard output and checks every write made to it. When one failed, prints
// "cannot write the output: <reason>" and returns 1 if `status` was 0; otherwise `status`.
int finishOutput(std::string_view command, int status);

// `text` made safe for a one-line message: control characters and bytes that are not UTF-8
// are escaped (\n, \t, \x1b, \xff); everything else is kept.
std::string escapeForMessage(std::string_view text);

// `name` escaped as above and in single quotes: how file names and arguments appear in
// messages.
std::string quotedName(std::string_view name);

// "trellan-cli <command>: <message>" on standard error, escaped as above.
void printError(std::string_view command, std::string_view message);

}  // namespace trellan::cli
