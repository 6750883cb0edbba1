/*
 * Records which parts of an import the program will use, as a JSON marker stored next to the
 * imported records. summarizeImport loads the records into an in-memory store and asks each reader
 * whether it accepts its record. writeImport drops any old marker, appends a fresh one built from
 * the remaining records, and writes everything in one setAll call. takeImportSummary reads and
 * clears the marker in one update. Missing or mistyped marker fields read as false or zero.
 */
#include "store/import_marker.h"

#include <algorithm>
#include <vector>

#include "base/json_text.h"
#include "store/baseline_record.h"
#include "store/history.h"
#include "store/onboarding.h"
#include "store/settings.h"

namespace trellan {

namespace {

// The store has no removal; an empty text is no marker.
constexpr const char* kCleared = "";
// The history keeps no more days than this, whatever the import held.
constexpr long long kMaxDays = static_cast<long long>(historyRetentionDays);

std::string markerText(const ImportSummary& s) {
    nlohmann::ordered_json j;
    j["settings"] = s.settings;
    j["baseline"] = s.baseline;
    j["historyDays"] = s.historyDays;
    j["onboarding"] = s.onboarding;
    return writeJson(j);
}

std::optional<ImportSummary> readMarker(const std::string& text) {
    const auto j = parseJson(text);
    if (!j || !j->is_object()) return std::nullopt;
    ImportSummary s;
    const auto flag = [&j](const char* name) {
        const auto it = j->find(name);
        // Only a JSON boolean true counts; the string "true" or the number 1 gives false.
        return it != j->end() && it->is_boolean() && it->get<bool>();
    };
    s.settings = flag("settings");
    s.baseline = flag("baseline");
    s.onboarding = flag("onboarding");
    if (const auto it = j->find("historyDays"); it != j->end() && it->is_number_integer()) {
        const auto days = it->get<long long>();
        // Out-of-range counts are pulled into 0..kMaxDays: -3 becomes 0, and a count above the
        // retention limit becomes kMaxDays.
        s.historyDays = static_cast<int>(std::clamp<long long>(days, 0, kMaxDays));
    }
    return s;
}

}  // namespace

ImportSummary summarizeImport(std::span<const StoredRecord> records) {
    InMemoryStore imported;
    // set overwrites, so when a key appears twice the last record wins.
    for (const StoredRecord& r : records) (void)imported.set(r.key, r.text);
    ImportSummary s;
    if (const auto text = imported.get(kSettingsKey)) {
        const auto j = parseJson(*text);
        s.settings = j && j->is_object();
    }
    s.baseline = loadBaseline(imported).has_value();
    const auto days = static_cast<long long>(readStoredHistory(imported.get(kHistoryKey)).size());
    s.historyDays = static_cast<int>(std::min(days, kMaxDays));
    s.onboarding = isOnboardingDone(imported);
    return s;
}

bool writeImport(KeyValueStore& store, std::span<const StoredRecord> records) {
    std::vector<StoredRecord> all;
    all.reserve(records.size() + 1);
    for (const StoredRecord& r : records) {
        if (r.key != kImportMarkerKey) all.push_back(r);
    }
    // The summary is taken before the marker is appended, so it describes only the imported
    // records.
    all.push_back({kImportMarkerKey, markerText(summarizeImport(all))});
    return store.setAll(all);
}

std::optional<ImportSummary> takeImportSummary(KeyValueStore& store) {
    std::optional<ImportSummary> taken;
    const bool cleared = store.update(kImportMarkerKey, [&taken](const auto& text) {
        // Returning none leaves the record untouched, and taken stays empty.
        if (!text || text->empty()) return std::optional<std::string>();
        taken = readMarker(*text);
        return std::optional<std::string>(kCleared);
    });
    // A marker that could not be cleared is not reported.
    if (!cleared) return std::nullopt;
    return taken;
}

}  // namespace trellan
