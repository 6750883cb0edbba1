#pragma once
// The activity history: per local calendar day, how long the user was monitored in good and
// poor posture, how long each row and metric was flagged, the score sum and the nudges.
// Stored as JSON text under "tr_history_v1", keeping the newest 30 days up to today. Every
// recorded second is added to the stored day in one read-modify-write, so whatever another
// program wrote meanwhile (an import, a store restored) is kept, and no day's totals ever go
// down because the clock stepped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/tuning.h"
#include "store/key_value_store.h"
#include "store/local_date.h"

namespace trellan {

inline constexpr const char* kHistoryKey = "tr_history_v1";
inline constexpr std::size_t historyRetentionDays = 30;

// Members of a stored object that the program does not read, kept as their JSON text (in
// stored order) so that they are written back unchanged. Text, not parsed values, so that
// copying a day every second stays flat whatever a stored text holds.
using OtherMembers = std::vector<std::pair<std::string, std::string>>;

// Seconds per row with a row score below the flag level.
struct RowSeconds {
    double head = 0;
    double shoulders = 0;
    double screen = 0;
    OtherMembers other;
    bool operator==(const RowSeconds&) const = default;
};

// Seconds per metric with a metric score below the flag level.
using MetricSeconds = PerMetric<double>;

// One day's totals. Counts are whole seconds unless said otherwise; a stored day may hold
// any numbers (even non-finite ones), which are kept as they are.
struct DayActivity {
    double goodSeconds = 0;  // recorded seconds with an overall score of 70 or more
    double poorSeconds = 0;  // recorded seconds below 70
    RowSeconds rowBadSeconds;
    double scoreSum = 0;    // sum of the overall scores of every analysed frame
    double scoreCount = 0;  // number of frames in scoreSum
    double alertCount = 0;  // nudges shown
    MetricSeconds componentBadSeconds;
    double nudgesHeeded = 0;
    double nudgesIgnored = 0;
    OtherMembers other;
    bool operator==(const DayActivity&) const = default;
};

// Day key -> that day's totals. Keys are "YYYY-MM-DD" local dates, which sort by date; a
// stored key is not validated.
using ActivityHistory = std::map<std::string, DayActivity, std::less<>>;

// The running totals of the current day and the day key they belong to.
struct TodayTotals {
    std::string dayKey;
    DayActivity activity;
};

// Wall-clock time in milliseconds since the Unix epoch; injected so tests can cross midnight.
using WallClock = std::function<std::int64_t()>;
WallClock systemWallClock();

// The day key of the local calendar date at `epochMs` (the C library's time zone, TZ).
std::string dayKeyAt(std::int64_t epochMs);
std::string todayKey(const WallClock& clock);

MetricSeconds zeroMetricSeconds();
DayActivity emptyDayActivity();

// An object whose goodSeconds, poorSeconds, scoreSum and scoreCount are numbers and whose
// rowBadSeconds is an object with numeric head, shoulders and screen.
bool isDayActivity(const nlohmann::ordered_json& value);
// Each metric key's stored value when it is a finite number >= 0, else 0.
MetricSeconds sanitizeMetricSeconds(const nlohmann::ordered_json& value);

// The loading rules over a stored text (none: nothing stored). Days of the wrong shape are
// dropped; the nudge counters and componentBadSeconds of the others are repaired. Never fails.
ActivityHistory readStoredHistory(const std::optional<std::string>& text);
// What is kept for the local day `today` (a day key): the newest `historyRetentionDays` days
// dated today or earlier, and every day dated after today, as JSON text, keys ascending.
std::string storedHistoryText(const ActivityHistory& history, std::string_view today);
// The whole history (no trimming) as JSON text.
std::string historyText(const ActivityHistory& history);
// Keeps the newest `days` days dated `today` or earlier (day keys sort by date) and every day
// dated after `today`. Such days come from a clock that ran ahead or an import: they are kept,
// but never count against the window, so they never push today or a recent day out. In time
// linear in the days dropped.
void keepNewestDays(ActivityHistory& history, std::size_t days, std::string_view today);
std::string dayActivityText(const DayActivity& day);

// Reads "tr_history_v1"; never writes, never fails.
ActivityHistory loadHistory(KeyValueStore& store);
// Writes `history` whole, trimmed as storedHistoryText trims it for `today`; false when the
// write was dropped. For a store nobody else writes (tests, a fresh store): a recorder merges.
bool saveHistory(KeyValueStore& store, const ActivityHistory& history, std::string_view today);

// Adds every counter of `added` to `into`; members the program does not read stay `into`'s.
void addDayActivity(DayActivity& into, const DayActivity& added);

// Adds each day of `added` to the stored day of the same key (a day not stored starts empty)
// and writes the history back trimmed for `today`, as one read-modify-write transaction: what
// another program stored meanwhile is kept, and no stored day loses anything. A stored text
// that does not load is replaced. Returns the history as now stored; none when the store
// could not be read or written (nothing changed then).
std::optional<ActivityHistory> mergeHistory(KeyValueStore& store, const ActivityHistory& added,
                                            std::string_view today);

// How a history carried over from a store file that went away (KeyValueStore::followFile)
// joins the history of the file now in its place: a day only one of them holds is kept as it
// is, and a day both hold keeps the larger of each counter, so that neither loses anything.
// Any other record: none, the current one stays.
std::optional<std::string> joinCarriedRecord(std::string_view key, const std::string& carried,
                                             const std::string& current);

// Today's totals at start: a copy of today's stored entry, or an empty day.
TodayTotals startTodayTotals(const ActivityHistory& history, std::string today);

// One analysed frame: adds its overall score to scoreSum and 1 to scoreCount. A score that
// is not finite is skipped, so one bad frame cannot poison the day's average.
void addScoreSample(TodayTotals& totals, double overallScore);

// One recorded second from the latest analysed frame (ActivityRecorder in src/monitor is
// the one caller that records seconds), added to the totals' own day: good or poor by the
// overall score (70 or more is good), and each row and metric with a score below the flag
// level is counted. Which day a second belongs to is the caller's: a day is never restarted
// empty here, since its stored totals must carry on.
void addActivitySecond(TodayTotals& totals, double overallScore, const MetricScores& metricScores,
                       const ComponentScores& rowScores);

void countNudge(TodayTotals& totals);

enum class NudgeOutcome { Heeded, Ignored };
void countNudgeOutcome(TodayTotals& totals, NudgeOutcome outcome);

// A stored count (the nudges of a day) as an int: one that is not a number above 0 counts 0,
// one beyond an int's range is held at its largest value.
int wholeCount(double stored);

// The day's average score, scoreSum / scoreCount rounded half up, always a whole number in
// 0..100. None when there is no such average: scoreCount is not a positive finite number
// (0 frames, or a damaged stored day), or the quotient is not a score (a stored sum of
// 1e300, infinity, NaN).
std::optional<double> averageScore(const DayActivity& day);

}  // namespace trellan
