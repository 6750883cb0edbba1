#include "cli/store_access.h"

#include "cli/command_line.h"
#include "cli/input_file.h"
#include "cli/output.h"

namespace trellan::cli {

Result<std::filesystem::path> storeFile(const std::optional<std::string>& storePath,
                                        StoreAccess access) {
    if (storePath) return std::filesystem::path(*storePath);
    return defaultStorePath(access);
}

void addStoreOption(CLI::App& app, std::optional<std::string>& storePath) {
    app.add_option_function<std::string>("--store", [&storePath](const std::string& path) {
        if (path.empty()) rejectValue("--store needs a PATH");
        storePath = path;
    });
}

bool checkStorePath(std::string_view command, const std::optional<std::string>& storePath) {
    if (!storePath) return true;
    if (auto ok = checkInputPath(*storePath, "store", FileKind::Regular, true); !ok) {
        printError(command, ok.error().message);
        return false;
    }
    return true;
}

std::unique_ptr<KeyValueStore> openForReading(std::string_view command,
                                              const Result<std::filesystem::path>& file) {
    if (!file) {
        printError(command, file.error().message + "; reading nothing");
        return std::make_unique<UnavailableStore>(file.error());
    }
    std::error_code ec;
    if (!std::filesystem::exists(*file, ec)) {
        // Nothing stored yet (or a mistyped path): the program would show its defaults too.
        printError(command, "no store at " + quotedName(file->string()) + "; reading nothing");
        return std::make_unique<UnavailableStore>(Error{"store", "no store file"});
    }
    auto opened = openStoreOrUnavailable(*file, StoreAccess::ReadOnly);
    if (opened.error) printError(command, opened.error->message + "; reading nothing");
    return std::move(opened.store);
}

}  // namespace trellan::cli
