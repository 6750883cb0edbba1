#include "cli/command_line.h"

#include <vector>

#include "cli/output.h"

namespace trellan::cli {

std::optional<int> parseCommandLine(CLI::App& app, std::string_view command, std::string_view usage,
                                    Args args) {
    // Unplaced arguments are collected and reported below, in our own words.
    app.allow_extras();
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    auto usageError = [&](const std::string& message) {
        // An argument nobody takes explains more than what is missing because of it.
        const auto extras = app.remaining();
        printError(command,
                   extras.empty() ? message : "unexpected argument " + quotedName(extras.front()));
        std::fwrite(usage.data(), 1, usage.size(), stderr);
        return 2;
    };
    // CLI11 would take the next argument as the value of "--opt=": none of ours is empty.
    for (const std::string_view a : args) {
        if (a.starts_with("--") && a.find('=') == a.size() - 1) {
            return usageError(std::string(a.substr(0, a.size() - 1)) + " needs a value");
        }
    }
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        writeOut(usage);
        return finishOutput(command, 0);
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    if (!app.remaining().empty()) return usageError("");
    return std::nullopt;
}

void rejectValue(const std::string& message) {
    throw CLI::ValidationError(message);
}

}  // namespace trellan::cli
