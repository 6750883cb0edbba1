// trellan-cli dashboard: the dashboard page's figures in a terminal, from the same code the
// page uses, for desktops without the window and for tests.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "cli/store_access.h"
#include "base/json_text.h"
#include "store/dashboard.h"
#include "store/history.h"

namespace trellan::cli {

namespace {

using Json = nlohmann::ordered_json;

// Printed on standard output after --help or -h and on standard error after a usage error, both
// through parseCommandLine.
constexpr const char* kDashboardUsage =
    "usage: trellan-cli dashboard [--store PATH] [--split 24h|7d|30d] [--trend 24h|7d|30d]\n"
    "                             [--now YYYY-MM-DDTHH:MM:SS] [--json]\n"
    "\n"
    "Prints the dashboard as the program shows it: today's score, good and poor time, active\n"
    "time and nudges; the posture split as bars on a whole-hour scale (--split, default 7d);\n"
    "the top posture issues over the same range; and the score trend (--trend, default 30d).\n"
    "\"24h\" is today since midnight, \"7d\" the last seven days, \"30d\" four weeks.\n"
    "--now is the local date and time to show the dashboard at (default: now). --json prints\n"
    "one JSON object. Reads the store and never writes it; --store PATH is the SQLite store\n"
    "file (default: the user's store in $XDG_DATA_HOME/trellan, ~/.local/share/trellan).\n";

// Columns that stand for the split chart's whole scale, and for a score of 100.
constexpr int kBarColumns = 40;
// A score of 100 fills all 20 columns; for example a score of 73 gives round(73 / 100 * 20) =
// round(14.6) = 15 squares.
constexpr int kScoreColumns = 20;
// A bucket without a score.
constexpr std::string_view kNoScore = "—";

// "YYYY-MM-DDTHH:MM:SS" as a local date and time; only the date matters to the dashboard, but a
// wrong time is a typing error worth reporting.
std::optional<LocalDate> parseLocalDateTime(std::string_view text) {
    // Each 'd' stands for one digit and every other character must appear as written, so the text
    // must be exactly 19 characters long.
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // At a 'd' position any non-digit fails the parse, and at any other position any character
        // other than the template's fails it.
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
    }
    // The template check has already put digits in every field, so each from_chars call reads the
    // whole field; a four-digit year fits in an int.
    const auto field = [&](std::size_t at, std::size_t length) {
        int v = 0;
        std::from_chars(text.data() + at, text.data() + at + length, v);
        return v;
    };
    const LocalDate date{field(0, 4), field(5, 2), field(8, 2)};
    // year_month_day::ok() rejects month 00 or 13 and a day past the month's end, such as day 31
    // in a 30-day month, which the digit check alone lets through.
    const std::chrono::year_month_day ymd{std::chrono::year{date.year},
                                          std::chrono::month{static_cast<unsigned>(date.month)},
                                          std::chrono::day{static_cast<unsigned>(date.day)}};
    // Hours, minutes and seconds are only range-checked: they decide nothing, but an impossible
    // time such as 25:00:00 is still refused.
    if (!ymd.ok() || field(11, 2) > 23 || field(14, 2) > 59 || field(17, 2) > 59) {
        return std::nullopt;
    }
    // Only the calendar date leaves this function; the time of day is dropped.
    return date;
}

// Declares a range option that takes "24h", "7d" or "30d".
void addRangeOption(CLI::App& app, const std::string& name, DashboardRange& range) {
    // The callback runs while CLI11 parses; rejectValue throws a ValidationError, which
    // parseCommandLine reports as a usage error with status 2. `name` is captured by value because
    // the caller's string may not outlive the option.
    app.add_option_function<std::string>(name, [name, &range](const std::string& text) {
        const auto parsed = rangeFromLabel(text);
        if (!parsed) rejectValue(name + " must be 24h, 7d or 30d, not " + quotedName(text));
        range = *parsed;
    });
}

// An empty optional becomes JSON null, so the key is still present in the output.
Json optionalNumber(const std::optional<int>& v) {
    return v ? Json(*v) : Json();
}

// Same as optionalNumber: an absent caption is written as null, not left out.
Json optionalText(const std::optional<std::string>& v) {
    return v ? Json(*v) : Json();
}

// ordered_json keeps keys in insertion order, so the printed key order is the order written here.
Json figuresJson(const DashboardFigures& f) {
    Json today = {
        {"averageScore", f.today.averageScore},
        {"goodSeconds", f.today.goodSeconds},
        {"poorSeconds", f.today.poorSeconds},
        {"goodPercent", f.today.goodPercent},
        {"poorPercent", f.today.poorPercent},
        {"activeTime", f.today.activeTime},
        {"nudges", f.today.nudges},
    };
    Json buckets = Json::array();
    for (const auto& b : f.split.buckets) {
        Json componentBad = Json::object();
        // One key per metric in kMetrics, named by metricKey, holding that bucket's componentBad
        // value.
        for (Metric m : kMetrics) componentBad[std::string(metricKey(m))] = b.componentBad[m];
        buckets.push_back({{"label", b.label},
                           {"goodSec", b.goodSec},
                           {"poorSec", b.poorSec},
                           {"scoreSum", b.scoreSum},
                           {"scoreCount", b.scoreCount},
                           {"componentBad", std::move(componentBad)}});
    }
    Json ticks = Json::array();
    for (const auto& t : f.split.ticks) ticks.push_back(t.text);
    Json items = Json::array();
    for (const auto& item : f.issues.items) {
        items.push_back({{"key", std::string(metricKey(item.metric))},
                         {"label", item.label},
                         {"seconds", item.seconds},
                         {"duration", item.duration}});
    }
    Json points = Json::array();
    for (const auto& p : f.trend.points) {
        points.push_back({{"label", p.label}, {"score", optionalNumber(p.score)}});
    }
    return {
        {"today", std::move(today)},
        {"split",
         {{"range", std::string(rangeLabel(f.split.range))},
          {"buckets", std::move(buckets)},
          {"scaleTopMinutes", f.split.scaleTopMinutes},
          {"ticks", std::move(ticks)}}},
        {"topIssues",
         {{"range", std::string(rangeLabel(f.issues.range))},
          {"items", std::move(items)},
          {"caption", optionalText(f.issues.caption)}}},
        {"trend",
         {{"range", std::string(rangeLabel(f.trend.range))},
          {"points", std::move(points)},
          {"average", optionalNumber(f.trend.average)}}},
    };
}

// `s` padded with spaces to `width` characters (every text padded here is ASCII).
std::string padded(std::string s, std::size_t width) {
    // A string that is already `width` long or longer comes back unchanged, never cut.
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Columns for `seconds` on a scale of `scaleSeconds` over `columns`, rounded, within 0..columns.
int columnsFor(double seconds, double scaleSeconds, int columns) {
    // For example 1800 s on a 3600 s scale over 40 columns gives round(20) = 20. Results above
    // `columns` are clamped to `columns`, and zero, negative or NaN results become 0.
    const double c = std::round(seconds / scaleSeconds * columns);
    return c > 0 ? static_cast<int>(std::min<double>(c, columns)) : 0;
}

std::size_t labelWidth(const std::vector<std::string>& labels) {
    std::size_t width = 0;
    for (const auto& l : labels) width = std::max(width, l.size());
    return width;
}

std::string todayText(const TodayFigures& t, const std::string& day) {
    std::string out = "Today (" + day + ")\n";
    out += "  Score        " + std::to_string(t.averageScore) + "\n";
    // The trailing space keeps a gap after a long time text, and padding to 10 puts both
    // percentages in the same column.
    out += "  Good         " + padded(t.goodTime + ' ', 10) + std::to_string(t.goodPercent) + "%\n";
    out += "  Poor         " + padded(t.poorTime + ' ', 10) + std::to_string(t.poorPercent) + "%\n";
    out += "  Active time  " + t.activeTime + "\n";
    out += "  Nudges       " + formatNumber(t.nudges) + "\n";
    return out;
}

std::string splitText(const SplitChart& split) {
    // The header names the scale from the last tick's text to the first tick's text.
    std::string out = "Posture split, " + std::string(rangeLabel(split.range)) + " (scale " +
                      split.ticks.back().text + " to " + split.ticks.front().text +
                      "; █ good, ░ poor)\n";
    std::vector<std::string> labels;
    for (const auto& b : split.buckets) labels.push_back(b.label);
    const std::size_t width = labelWidth(labels);
    const double scaleSeconds = split.scaleTopMinutes * 60.0;
    for (const auto& b : split.buckets) {
        // The bar length comes from good plus poor time and the good part is capped at it, so good
        // never runs past the bar. For example, on a 3600 s scale, 1000 s good and 1000 s poor
        // give total round(22.2) = 22 and good round(11.1) = 11, so 11 █, 11 ░ and 18 spaces.
        const int total = columnsFor(b.goodSec + b.poorSec, scaleSeconds, kBarColumns);
        const int good = std::min(columnsFor(b.goodSec, scaleSeconds, kBarColumns), total);
        // The trailing spaces pad every bar to kBarColumns, so the duration texts start in one
        // column.
        out += "  " + padded(b.label, width) + "  " + repeated("█", good) +
               repeated("░", total - good) + repeated(" ", kBarColumns - total) + "  " +
               formatDuration(b.goodSec) + " good, " + formatDuration(b.poorSec) + " poor\n";
    }
    if (split.message) out += "  " + *split.message + "\n";
    return out;
}

std::string issuesText(const IssueCard& card) {
    std::string out = "Top posture issues, " + std::string(rangeLabel(card.range)) + "\n";
    // A message replaces the item list and the caption completely.
    if (card.message) return out + "  " + *card.message + "\n";
    for (const auto& item : card.items) {
        out += "  " + padded(item.label, 28) + item.duration + "\n";
    }
    if (card.caption) out += "  " + *card.caption + "\n";
    return out;
}

std::string trendText(const TrendChart& trend) {
    std::string out = "Score trend, " + std::string(rangeLabel(trend.range));
    if (trend.average) out += " (average " + std::to_string(*trend.average) + ")";
    out += "\n";
    std::vector<std::string> labels;
    for (const auto& p : trend.points) labels.push_back(p.label);
    const std::size_t width = labelWidth(labels);
    for (const auto& p : trend.points) {
        // A bucket without a score shows kNoScore, the dash.
        std::string score = p.score ? std::to_string(*p.score) : std::string(kNoScore);
        // Right-aligned in three columns; the dash is one column but three bytes.
        const std::size_t shown = p.score ? score.size() : 1;
        // For example a score of 7 gets two spaces before it and the dash also gets two; a score
        // of four or more digits gets no padding.
        out += "  " + padded(p.label, width) + "  " +
               std::string(3 - std::min<std::size_t>(shown, 3), ' ') + score;
        // Only scored buckets get a bar: a score of 50 draws 10 squares.
        if (p.score) out += "  " + repeated("■", columnsFor(*p.score, 100, kScoreColumns));
        out += "\n";
    }
    if (trend.message) out += "  " + *trend.message + "\n";
    return out;
}

}  // namespace

int runDashboard(Args args) {
    std::optional<std::string> storePath;
    bool json = false;
    // These defaults stay in place unless --split or --trend is given.
    DashboardRange splitRange = kSplitRangeAtOpen;
    DashboardRange trendRange = kTrendRangeAtOpen;
    std::optional<LocalDate> now;
    CLI::App app;
    addStoreOption(app, storePath);
    app.add_flag("--json", json);
    addRangeOption(app, "--split", splitRange);
    addRangeOption(app, "--trend", trendRange);
    // The callback runs while the arguments are parsed, so a bad --now becomes a usage error
    // before the store is opened.
    app.add_option_function<std::string>("--now", [&now](const std::string& text) {
        now = parseLocalDateTime(text);
        if (!now) {
            rejectValue("--now needs a local date and time YYYY-MM-DDTHH:MM:SS, not " +
                        quotedName(text));
        }
    });
    if (auto exit = parseCommandLine(app, "dashboard", kDashboardUsage, args)) return *exit;
    // A rejected store path ends the command with status 2.
    if (!checkStorePath("dashboard", storePath)) return 2;

    // The store is opened read-only, so the dashboard never writes it.
    auto store = openForReading("dashboard", storeFile(storePath, StoreAccess::ReadOnly));
    const ActivityHistory history = loadHistory(*store);
    // --now replaces only the date that is taken from the wall clock.
    const LocalDate today = now.value_or(localDateAt(systemWallClock()()));
    // What the program's live totals start from: the stored entry of today.
    const TodayTotals totals = startTodayTotals(history, dayKey(today));
    const DashboardFigures figures =
        dashboardFigures(history, totals, today, splitRange, trendRange);
    if (json) {
        writeOut(writeJson(figuresJson(figures)) + "\n");
    } else {
        // Each section except the last ends in a newline and gets a blank line after it; trendText
        // supplies the final newline.
        writeOut(todayText(figures.today, totals.dayKey) + "\n" + splitText(figures.split) + "\n" +
                 issuesText(figures.issues) + "\n" + trendText(figures.trend));
    }
    return finishOutput("dashboard", 0);
}

}  // namespace trellan::cli
