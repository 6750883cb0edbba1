#pragma once
// How the commands that read or write the stored records find and open the store: --store
// PATH or the user's own, checked before SQLite sees it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "base/result.h"
#include "store/key_value_store.h"

namespace trellan::cli {

// The store file of --store PATH or the user's own. Only a command that writes may create
// the user's data folder.
Result<std::filesystem::path> storeFile(const std::optional<std::string>& storePath,
                                        StoreAccess access);

// Declares --store PATH on `app`.
void addStoreOption(CLI::App& app, std::optional<std::string>& storePath);

// A store is a regular file or nothing yet: a folder or a FIFO is refused before SQLite
// opens it (opening a FIFO would wait for a writer). Prints the error; false then.
bool checkStorePath(std::string_view command, const std::optional<std::string>& storePath);

// The store for reading: an unopenable one reads as empty, as it does in the program, with a
// warning so that a wrong path does not pass unnoticed. Never creates anything.
std::unique_ptr<KeyValueStore> openForReading(std::string_view command,
                                              const Result<std::filesystem::path>& file);

}  // namespace trellan::cli
