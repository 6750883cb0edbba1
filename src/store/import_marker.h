#pragma once
// What an import restored, kept for the next start: the import's records and this marker go
// into the store in one transaction, so a marker never names records that were not written.
// The next start takes it (reads and clears it) and tells the user.

#include <optional>
#include <span>
#include <string>

#include "store/key_value_store.h"

namespace trellan {

inline constexpr const char* kImportMarkerKey = "tr_import_v1";

// The records of an import that the program will use, judged as their readers judge them.
struct ImportSummary {
    bool settings = false;  // a settings object
    bool baseline = false;  // a readable baseline, current or older key
    int historyDays = 0;    // days of activity the history reader accepts
    bool onboarding = false;
    bool operator==(const ImportSummary&) const = default;
};

ImportSummary summarizeImport(std::span<const StoredRecord> records);

// Writes `records` and the marker of what they restore as one transaction: all or nothing.
// A marker among `records` (an export taken before a start cleared it) is not written.
bool writeImport(KeyValueStore& store, std::span<const StoredRecord> records);

// The marker left by an import, cleared so that it is told once; none when there is none, it
// is unreadable, or the store cannot be written (it would be told again at every start).
std::optional<ImportSummary> takeImportSummary(KeyValueStore& store);

}  // namespace trellan
