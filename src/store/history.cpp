/*
 * Loads, trims, writes and merges the per-day activity history as JSON text, and keeps today's
 * running totals. readStoredHistory keeps only the entries that isDayActivity accepts and rebuilds
 * each one through dayActivityFromJson, holding unknown members as their JSON text in `other`.
 * Writing goes the other way: daysText and appendDay build the JSON by hand, in the map's
 * ascending key order, with the unknown members after the known ones. mergeHistory reads, adds,
 * trims and writes inside one store update, while joinCarriedRecord takes the larger of each
 * counter instead of the sum. The recording functions only add to a TodayTotals and never touch
 * the store.
 */
#include "store/history.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <limits>

#include "base/json_text.h"

namespace trellan {

namespace {

using Json = nlohmann::ordered_json;

// The "Good" class of a plain score (classifyScore), without hysteresis.
constexpr double kGoodScoreFrom = 70;
// Row and metric scores strictly below this are flagged.
constexpr double kFlagBelow = PostureTuning::componentBadBelow;

bool isNumberMember(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it != object.end() && it->is_number();
}

// Turns a value that is not a number, or not finite, into 0, but keeps negative numbers.
// alertCount and the nudge counters are read through this because isDayActivity never checks them,
// so a stored null or text there reads as 0 instead of making get<double> throw.
double finiteOrZero(const Json& v) {
    if (!v.is_number()) return 0;
    const double d = v.get<double>();
    return std::isfinite(d) ? d : 0;
}

// Calls get<double> on head, shoulders and screen without a check, so it relies on isDayActivity
// having already required them to be numbers. Any other key is serialised again so that
// appendOther can write it back unchanged.
RowSeconds rowSecondsFromJson(const Json& value) {
    RowSeconds rows;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        if (key == "head") {
            rows.head = it->get<double>();
        } else if (key == "shoulders") {
            rows.shoulders = it->get<double>();
        } else if (key == "screen") {
            rows.screen = it->get<double>();
        } else {
            rows.other.emplace_back(key, writeJson(*it));
        }
    }
    return rows;
}

// A stored entry that passed isDayActivity: every member kept, the nudge counters and the
// metric seconds repaired.
DayActivity dayActivityFromJson(const Json& value) {
    DayActivity day;
    // Starts with every metric at 0, so a day with no componentBadSeconds member still gets a
    // value for each metric.
    day.componentBadSeconds = sanitizeMetricSeconds(Json());
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = *it;
        if (key == "goodSeconds") {
            // The four counters checked by isDayActivity are kept exactly as stored, even when
            // negative; only dashboard code clamps them.
            day.goodSeconds = v.get<double>();
        } else if (key == "poorSeconds") {
            day.poorSeconds = v.get<double>();
        } else if (key == "rowBadSeconds") {
            day.rowBadSeconds = rowSecondsFromJson(v);
        } else if (key == "scoreSum") {
            day.scoreSum = v.get<double>();
        } else if (key == "scoreCount") {
            day.scoreCount = v.get<double>();
        } else if (key == "alertCount") {
            day.alertCount = finiteOrZero(v);
        } else if (key == "componentBadSeconds") {
            day.componentBadSeconds = sanitizeMetricSeconds(v);
        } else if (key == "nudgesHeeded") {
            day.nudgesHeeded = finiteOrZero(v);
        } else if (key == "nudgesIgnored") {
            day.nudgesIgnored = finiteOrZero(v);
        } else {
            day.other.emplace_back(key, writeJson(v));
        }
    }
    return day;
}

// Each member is written with a trailing comma. appendDay then overwrites the final comma of each
// object with its closing brace.
void appendMember(std::string& out, const char* name, double v) {
    out.push_back('"');
    out += name;
    out += "\":";
    appendJsonNumber(out, v);
    out.push_back(',');
}

void appendOther(std::string& out, const OtherMembers& other) {
    for (const auto& [key, text] : other) {
        appendJsonString(out, key);
        out.push_back(':');
        out += text;
        out.push_back(',');
    }
}

void appendDay(std::string& out, const DayActivity& d) {
    out.push_back('{');
    appendMember(out, "goodSeconds", d.goodSeconds);
    appendMember(out, "poorSeconds", d.poorSeconds);
    out += "\"rowBadSeconds\":{";
    appendMember(out, "head", d.rowBadSeconds.head);
    appendMember(out, "shoulders", d.rowBadSeconds.shoulders);
    appendMember(out, "screen", d.rowBadSeconds.screen);
    appendOther(out, d.rowBadSeconds.other);
    // The screen member always comes just before this point, so the character being replaced is
    // always a comma.
    out.back() = '}';
    out.push_back(',');
    appendMember(out, "scoreSum", d.scoreSum);
    appendMember(out, "scoreCount", d.scoreCount);
    appendMember(out, "alertCount", d.alertCount);
    out += "\"componentBadSeconds\":{";
    for (Metric m : kMetrics) {
        out.push_back('"');
        out += metricKey(m);
        out += "\":";
        appendJsonNumber(out, d.componentBadSeconds[m]);
        out.push_back(',');
    }
    out.back() = '}';
    out.push_back(',');
    appendMember(out, "nudgesHeeded", d.nudgesHeeded);
    appendMember(out, "nudgesIgnored", d.nudgesIgnored);
    appendOther(out, d.other);
    // nudgesIgnored is always written, so there is always a trailing comma here to turn into the
    // day's closing '}'.
    out.back() = '}';
}

// Writes the days in iterator order, which is ascending key order for the map. An empty range
// gives "{}".
template <class It>
std::string daysText(It first, It last) {
    std::string out;
    // A day is about 400 bytes; one allocation for the usual 30.
    out.reserve(512 * static_cast<std::size_t>(std::distance(first, last)) + 2);
    out.push_back('{');
    for (auto it = first; it != last; ++it) {
        if (it != first) out.push_back(',');
        appendJsonString(out, it->first);
        out.push_back(':');
        appendDay(out, it->second);
    }
    out.push_back('}');
    return out;
}

}  // namespace

WallClock systemWallClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}

std::string dayKeyAt(std::int64_t epochMs) {
    return dayKey(localDateAt(epochMs));
}

std::string todayKey(const WallClock& clock) {
    return dayKeyAt(clock());
}

MetricSeconds zeroMetricSeconds() {
    return MetricSeconds{};
}

DayActivity emptyDayActivity() {
    return DayActivity{};
}

// Only these seven members are required. alertCount, the nudge counters and componentBadSeconds
// may be missing or of any type, because loading repairs them.
bool isDayActivity(const nlohmann::ordered_json& value) {
    if (!value.is_object()) return false;
    for (const char* name : {"goodSeconds", "poorSeconds", "scoreSum", "scoreCount"}) {
        if (!isNumberMember(value, name)) return false;
    }
    const auto rows = value.find("rowBadSeconds");
    if (rows == value.end() || !rows->is_object()) return false;
    return isNumberMember(*rows, "head") && isNumberMember(*rows, "shoulders") &&
           isNumberMember(*rows, "screen");
}

// A metric that is missing, not a number, not finite or negative stays 0. Keys that are not in
// kMetrics are dropped, and since appendDay writes only kMetrics keys, they are lost on the next
// write.
MetricSeconds sanitizeMetricSeconds(const nlohmann::ordered_json& value) {
    MetricSeconds out = zeroMetricSeconds();
    if (!value.is_object()) return out;
    for (Metric m : kMetrics) {
        const auto it = value.find(std::string(metricKey(m)));
        if (it == value.end() || !it->is_number()) continue;
        const double v = it->get<double>();
        if (std::isfinite(v) && v >= 0) out[m] = v;
    }
    return out;
}

// Empty or unparsable text yields an empty history and never throws. An entry that fails
// isDayActivity is skipped. For example, the array [day, 5, day] loads as the keys "0" and "2".
ActivityHistory readStoredHistory(const std::optional<std::string>& text) {
    ActivityHistory history;
    if (!text || text->empty()) return history;
    const auto parsed = parseJson(*text);
    if (!parsed) return history;
    if (parsed->is_object()) {
        for (auto it = parsed->begin(); it != parsed->end(); ++it) {
            if (isDayActivity(*it)) history.insert_or_assign(it.key(), dayActivityFromJson(*it));
        }
    } else if (parsed->is_array()) {
        // An array's members are listed by their indexes, as JavaScript lists them.
        for (std::size_t i = 0; i < parsed->size(); ++i) {
            const Json& v = (*parsed)[i];
            if (isDayActivity(v))
                history.insert_or_assign(std::to_string(i), dayActivityFromJson(v));
        }
    }
    // Any other value (null, a number, a text) lists no day.
    return history;
}

namespace {

// The first day kept for `today`: past the oldest of the days up to today that exceed the
// window. Keys sort by date, so the days after today are the tail of the map.
ActivityHistory::const_iterator firstKeptDay(const ActivityHistory& history, std::size_t days,
                                             std::string_view today) {
    // std::less<> lets upper_bound compare a string_view with the string keys directly. Example:
    // with a window of 30 and 32 stored days dated today or earlier, upToToday is 32, so first
    // moves 2 days past the oldest. A day dated tomorrow lies past afterToday and is never
    // counted.
    const auto afterToday = history.upper_bound(today);
    const auto upToToday = static_cast<std::size_t>(std::distance(history.begin(), afterToday));
    auto first = history.begin();
    if (upToToday > days) std::advance(first, static_cast<std::ptrdiff_t>(upToToday - days));
    return first;
}

}  // namespace

// Trims only the text that is written; the map passed in is left untouched.
std::string storedHistoryText(const ActivityHistory& history, std::string_view today) {
    return daysText(firstKeptDay(history, historyRetentionDays, today), history.end());
}

std::string historyText(const ActivityHistory& history) {
    return daysText(history.begin(), history.end());
}

void keepNewestDays(ActivityHistory& history, std::size_t days, std::string_view today) {
    history.erase(history.cbegin(), firstKeptDay(history, days, today));
}

std::string dayActivityText(const DayActivity& day) {
    std::string out;
    appendDay(out, day);
    return out;
}

ActivityHistory loadHistory(KeyValueStore& store) {
    return readStoredHistory(store.get(kHistoryKey));
}

// A plain set that replaces whatever is stored, unlike mergeHistory.
bool saveHistory(KeyValueStore& store, const ActivityHistory& history, std::string_view today) {
    return store.set(kHistoryKey, storedHistoryText(history, today));
}

// Adds the raw values, so non-finite or negative numbers carry into the sum. The `other` members
// of `into` stay as they were.
void addDayActivity(DayActivity& into, const DayActivity& added) {
    into.goodSeconds += added.goodSeconds;
    into.poorSeconds += added.poorSeconds;
    into.rowBadSeconds.head += added.rowBadSeconds.head;
    into.rowBadSeconds.shoulders += added.rowBadSeconds.shoulders;
    into.rowBadSeconds.screen += added.rowBadSeconds.screen;
    into.scoreSum += added.scoreSum;
    into.scoreCount += added.scoreCount;
    into.alertCount += added.alertCount;
    for (Metric m : kMetrics) into.componentBadSeconds[m] += added.componentBadSeconds[m];
    into.nudgesHeeded += added.nudgesHeeded;
    into.nudgesIgnored += added.nudgesIgnored;
}

std::optional<ActivityHistory> mergeHistory(KeyValueStore& store, const ActivityHistory& added,
                                            std::string_view today) {
    std::optional<ActivityHistory> merged;
    // `merged` is filled from the text the store passed to the callback, so on success the
    // returned history matches what was written. history[key] creates a day with all counters at 0
    // when the day is not stored yet. Because the map is trimmed before historyText runs, the
    // result needs no further trimming.
    const bool written = store.update(kHistoryKey, [&](const std::optional<std::string>& text) {
        ActivityHistory history = readStoredHistory(text);
        for (const auto& [key, day] : added) addDayActivity(history[key], day);
        keepNewestDays(history, historyRetentionDays, today);
        std::optional<std::string> out = historyText(history);
        merged = std::move(history);
        return out;
    });
    // When the update fails, the history built inside the callback is discarded and none is
    // returned.
    if (!written) return std::nullopt;
    return merged;
}

std::optional<std::string> joinCarriedRecord(std::string_view key, const std::string& carried,
                                             const std::string& current) {
    // Only the history record is joined. For any other key, none is returned so the current value
    // stays.
    if (key != kHistoryKey) return std::nullopt;
    ActivityHistory joined = readStoredHistory(current);
    // Example: current goodSeconds 120 and carried 90 give 120. Taking the larger value instead of
    // the sum keeps a day that both files share from being counted twice. The joined result is not
    // trimmed.
    const auto larger = [](double& into, double v) { into = std::max(into, v); };
    for (const auto& [date, day] : readStoredHistory(carried)) {
        const auto [it, added] = joined.try_emplace(date, day);
        if (added) continue;
        DayActivity& d = it->second;
        larger(d.goodSeconds, day.goodSeconds);
        larger(d.poorSeconds, day.poorSeconds);
        larger(d.rowBadSeconds.head, day.rowBadSeconds.head);
        larger(d.rowBadSeconds.shoulders, day.rowBadSeconds.shoulders);
        larger(d.rowBadSeconds.screen, day.rowBadSeconds.screen);
        larger(d.scoreSum, day.scoreSum);
        larger(d.scoreCount, day.scoreCount);
        larger(d.alertCount, day.alertCount);
        for (Metric m : kMetrics) larger(d.componentBadSeconds[m], day.componentBadSeconds[m]);
        larger(d.nudgesHeeded, day.nudgesHeeded);
        larger(d.nudgesIgnored, day.nudgesIgnored);
    }
    return historyText(joined);
}

// Copies the whole stored day, including its `other` members, so recording carries on from the
// stored totals.
TodayTotals startTodayTotals(const ActivityHistory& history, std::string today) {
    const auto it = history.find(today);
    return TodayTotals{std::move(today), it != history.end() ? it->second : emptyDayActivity()};
}

// Only non-finite scores are skipped; an out-of-range score such as 150 is still added.
void addScoreSample(TodayTotals& totals, double overallScore) {
    if (!std::isfinite(overallScore)) return;
    totals.activity.scoreSum += overallScore;
    totals.activity.scoreCount += 1;
}

void addActivitySecond(TodayTotals& totals, double overallScore, const MetricScores& metricScores,
                       const ComponentScores& rowScores) {
    DayActivity& d = totals.activity;
    // A NaN overall score fails this comparison and counts as a poor second.
    if (overallScore >= kGoodScoreFrom) {
        d.goodSeconds += 1;
    } else {
        d.poorSeconds += 1;
    }
    // A row score that is not a number compares false and adds nothing.
    if (rowScores.head < kFlagBelow) d.rowBadSeconds.head += 1;
    if (rowScores.shoulders < kFlagBelow) d.rowBadSeconds.shoulders += 1;
    if (rowScores.screen < kFlagBelow) d.rowBadSeconds.screen += 1;
    for (Metric m : kMetrics) {
        const double s = metricScores[m];
        // Unlike the row checks, a metric score of minus infinity is excluded here by isfinite.
        if (std::isfinite(s) && s < kFlagBelow) d.componentBadSeconds[m] += 1;
    }
}

void countNudge(TodayTotals& totals) {
    totals.activity.alertCount += 1;
}

void countNudgeOutcome(TodayTotals& totals, NudgeOutcome outcome) {
    if (outcome == NudgeOutcome::Heeded) {
        totals.activity.nudgesHeeded += 1;
    } else {
        totals.activity.nudgesIgnored += 1;
    }
}

// NaN or a value of 0 or less gives 0; 3.7 gives 3; 1e20 gives the int maximum, so the cast is
// never out of range.
int wholeCount(double stored) {
    constexpr int kMax = std::numeric_limits<int>::max();
    if (!(stored > 0)) return 0;
    return stored >= kMax ? kMax : static_cast<int>(stored);
}

std::optional<double> averageScore(const DayActivity& day) {
    // Scores are 0..100, so an average outside that range comes from a damaged day; callers
    // show it as a whole number, and a value beyond an int would make that undefined.
    if (!(day.scoreCount > 0) || !std::isfinite(day.scoreCount)) return std::nullopt;
    const double x = day.scoreSum / day.scoreCount;
    // A NaN quotient fails both comparisons and returns none.
    if (!(x >= 0 && x <= 100)) return std::nullopt;
    // Half up, as the dashboard rounds: 72.5 -> 73.
    const double f = std::floor(x);
    return x - f >= 0.5 ? f + 1 : f;
}

}  // namespace trellan
