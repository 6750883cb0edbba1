// The marker an import leaves for the next start: what it says the import restored, written
// with the records or not at all, and told once.

#include "store/import_marker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/history.h"
#include "store_test_support.h"

namespace trellan {
namespace {

// The baseline record as the newer key holds it: one object with all seven fields, wrapped in a
// one-element array.
constexpr const char* kBaselineText =
    R"([{"baseEarAngle":1.5,"baseShoulderAngle":0.01,"baseShoulderY":0.6,"baseShoulderWidth":0.3,)"
    R"("baseNoseToShoulderY":0.2,"baseHeadSizeRatio":0.4,"baseShoulderToHeadWidth":2.1}])";
// The same seven fields as a bare object rather than an array; the test pairs it only with the
// older baseline key.
constexpr const char* kOlderBaselineText =
    R"({"baseEarAngle":1.5,"baseShoulderAngle":0.01,"baseShoulderY":0.6,"baseShoulderWidth":0.3,)"
    R"("baseNoseToShoulderY":0.2,"baseHeadSizeRatio":0.4,"baseShoulderToHeadWidth":2.1})";

// `days` days of activity ending on 2026-03-28, as the history record stores them.
std::string historyOf(int days) {
    // Each day gets empty activity, so only the number of day keys in the history matters to the
    // summary.
    ActivityHistory history;
    for (int i = 0; i < days; ++i) {
        // Steps back one day (86,400,000 ms) per iteration: i = 0 is the last day and i = days - 1
        // the earliest, so the history holds exactly `days` distinct keys.
        history[dayKeyAt(1774692000000 - static_cast<std::int64_t>(i) * 86'400'000)] =
            emptyDayActivity();
    }
    return historyText(history);
}

// Judging by the cases, the summary fields are, in order: settings restored, baseline restored,
// history day count and onboarding done. A record counts only when its reader would accept its
// text.
TEST(ImportMarker, CountsWhatTheReadersWillAccept) {
    struct Case {
        const char* name;
        std::vector<StoredRecord> records;
        ImportSummary summary;
    };
    // Unknown keys are ignored. Settings must be a JSON object. A baseline missing any field
    // counts as none. History past 30 days reports 30, so 45 stored days give {false, false, 30}.
    const std::vector<Case> cases = {
        {"a full export",
         {{"tr_settings_v3", R"({"paused":false})"},
          {"tr_baseline_v9", kBaselineText},
          {"tr_history_v1", historyOf(14)},
          {"tr_onboarding_v1", "done"}},
         {true, true, 14, true}},
        {"only the older baseline key", {{"tr_baseline_v8", kOlderBaselineText}}, {false, true}},
        {"a baseline lacking a field is none",
         {{"tr_baseline_v9", R"([{"baseEarAngle":1.5}])"}},
         {}},
        {"settings that are no object", {{"tr_settings_v3", "[1,2]"}}, {}},
        {"settings that are no JSON", {{"tr_settings_v3", "{"}}, {}},
        {"more days than the history keeps",
         {{"tr_history_v1", historyOf(45)}},
         {false, false, 30}},
        {"a history that is no JSON", {{"tr_history_v1", "{"}}, {}},
        {"onboarding not done", {{"tr_onboarding_v1", "no"}}, {}},
        {"unknown records", {{"tr_something_v1", "{}"}}, {}},
    };
    for (const Case& c : cases) {
        // Names the failing case in the assertion output, since every case runs inside one test.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summarizeImport(c.records), c.summary);
    }
}

TEST(ImportMarker, IsWrittenWithTheRecordsAndToldOnce) {
    test::TempDir dir;
    auto store = SqliteStore::open(dir / "trellan.sqlite3");
    ASSERT_TRUE(store);
    ASSERT_TRUE((*store)->set("tr_settings_v3", R"({"paused":true})"));
    // Before any import there is no marker, so the take reports nothing rather than an empty
    // summary.
    EXPECT_FALSE(takeImportSummary(**store)) << "no import, nothing to tell";

    // An export taken while an older marker was stored carries it; it never overrides ours.
    const std::vector<StoredRecord> records = {
        {"tr_baseline_v9", kBaselineText},
        {"tr_history_v1", historyOf(3)},
        {kImportMarkerKey, R"({"settings":true,"historyDays":29})"},
    };
    // The carried marker claims settings and 29 days, but the result at the next start shows no
    // settings and 3 days. The marker written is computed from these records, not copied from the
    // one they carry.
    ASSERT_TRUE(writeImport(**store, records));
    EXPECT_EQ((*store)->get("tr_baseline_v9"), kBaselineText);
    // writeImport touches only the keys it is given; this settings record stays, yet the summary
    // still reports no settings because none was imported.
    EXPECT_EQ((*store)->get("tr_settings_v3"), R"({"paused":true})") << "records not named stay";

    // The next start, on the file as a new process opens it.
    store->reset();
    auto again = SqliteStore::open(dir / "trellan.sqlite3");
    ASSERT_TRUE(again);
    // Baseline comes from the v9 record and 3 days from the history; settings is false despite the
    // carried marker.
    EXPECT_EQ(takeImportSummary(**again), (ImportSummary{false, true, 3, false}));
    // Taking the summary also clears the marker, so a second take finds nothing.
    EXPECT_FALSE(takeImportSummary(**again)) << "told once";
}

// With writes failing, neither the history record nor a marker may appear afterwards: records and
// marker land together or not at all.
TEST(ImportMarker, NothingIsWrittenWhenTheTransactionFails) {
    InMemoryStore store;
    store.setFailure(StoreFailure::Writes);
    EXPECT_FALSE(writeImport(store, std::vector<StoredRecord>{{"tr_history_v1", historyOf(2)}}));
    store.setFailure(StoreFailure::None);
    EXPECT_FALSE(store.get("tr_history_v1"));
    EXPECT_FALSE(takeImportSummary(store));
}

// The marker is told only if it can be both read and cleared. A marker that cannot be cleared
// would be told at every start, so it is withheld.
TEST(ImportMarker, AMarkerThatCannotBeClearedOrReadIsNotTold) {
    struct Case {
        const char* name;
        std::string marker;
        StoreFailure failure;
        std::optional<ImportSummary> told;
    };
    // Bad field values degrade field by field rather than dropping the marker. A count written as
    // 1e9 yields an empty summary. A negative count becomes 0 while settings is kept. A huge count
    // is capped at 30. Flags of the wrong type read as false.
    const Case cases[] = {
        {"readable", R"({"baseline":true,"historyDays":5})", StoreFailure::None,
         ImportSummary{false, true, 5, false}},
        {"a store that drops writes would tell it at every start",
         R"({"baseline":true,"historyDays":5})", StoreFailure::Writes, std::nullopt},
        {"an unreadable store", R"({"baseline":true})", StoreFailure::All, std::nullopt},
        {"no JSON", "{", StoreFailure::None, std::nullopt},
        {"a day count that is no whole number", R"({"historyDays":1e9})", StoreFailure::None,
         ImportSummary{}},
        {"a negative day count", R"({"historyDays":-4,"settings":true})", StoreFailure::None,
         ImportSummary{true, false, 0, false}},
        {"a huge day count", R"({"historyDays":123456789012})", StoreFailure::None,
         ImportSummary{false, false, 30, false}},
        {"flags of the wrong type", R"({"settings":"yes","baseline":1})", StoreFailure::None,
         ImportSummary{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemoryStore store;
        // The marker is stored before the failure mode is switched on, so this write always
        // succeeds.
        ASSERT_TRUE(store.set(kImportMarkerKey, c.marker));
        store.setFailure(c.failure);
        EXPECT_EQ(takeImportSummary(store), c.told);
        store.setFailure(StoreFailure::None);
        // Clearing can only be checked on a working store. Even the unparseable "{" marker must be
        // gone after one take.
        if (c.failure == StoreFailure::None) {
            EXPECT_FALSE(takeImportSummary(store)) << "cleared, even when unreadable";
        }
    }
}

}  // namespace
}  // namespace trellan
