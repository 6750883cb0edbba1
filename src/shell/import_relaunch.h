#pragma once
// The end of a run that restarts: an import's records are written once the monitor has
// stopped (it holds the store until then), then the same program starts again.

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "shell/restart.h"
#include "store/key_value_store.h"

namespace trellan::shell {

class ImportThenRelaunch {
public:
    ImportThenRelaunch(std::filesystem::path store, Relaunch relaunch);

    RestartRequest& restart() { return m_restart; }
    // Keeps the records for the end of the run and ends the run.
    void importRecords(std::vector<StoredRecord> records);

    // After the monitor has stopped: writes a pending import, then, when a restart was asked,
    // calls `release` (what the new program must find free) and starts the program again.
    // Failures are told on standard error; the run ends either way.
    void finish(const std::function<void()>& release);

private:
    std::filesystem::path m_store;
    Relaunch m_relaunch;
    RestartRequest m_restart;
    std::optional<std::vector<StoredRecord>> m_pendingImport;
};

}  // namespace trellan::shell
