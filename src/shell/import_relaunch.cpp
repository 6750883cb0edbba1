#include "shell/import_relaunch.h"

#include <cstdio>

#include "shell/platform/autostart_entry.h"
#include "store/import_marker.h"

namespace trellan::shell {

ImportThenRelaunch::ImportThenRelaunch(std::filesystem::path store, Relaunch relaunch)
    : m_store(std::move(store)), m_relaunch(std::move(relaunch)) {}

void ImportThenRelaunch::importRecords(std::vector<StoredRecord> records) {
    m_pendingImport = std::move(records);
    m_restart.restartApp();
}

void ImportThenRelaunch::finish(const std::function<void()>& release) {
    if (m_pendingImport) {
        // One transaction: all of the file's records or none; records it does not name stay.
        auto store = SqliteStore::open(m_store);
        if (!store || !writeImport(**store, *m_pendingImport)) {
            std::fprintf(stderr,
                         "trellan: the import could not be written to %s; nothing imported\n",
                         m_store.c_str());
        }
        // The imported records are read when the program starts again, with its window.
        m_relaunch.arguments.removeAll(QString::fromLatin1(
            kStartHiddenArgument.data(), static_cast<qsizetype>(kStartHiddenArgument.size())));
    }
    if (!m_restart.requested()) return;
    if (release) release();
    QString why;
    if (!startRelaunch(m_relaunch, &why))
        std::fprintf(stderr, "trellan: could not start again: %s\n", qPrintable(why));
}

}  // namespace trellan::shell
