// trellan-cli store, settings and history: the stored records from the command line, for
// desktops without a settings screen, for support and for tests.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/json_text.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/input_file.h"
#include "cli/output.h"
#include "cli/store_access.h"
#include "store/dashboard.h"
#include "store/history.h"
#include "store/key_value_store.h"
#include "store/records_file.h"
#include "store/settings.h"

namespace trellan::cli {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kStoreUsage =
    "usage: trellan-cli store [--store PATH] get KEY\n"
    "       trellan-cli store [--store PATH] set KEY      (the text is read from standard input)\n"
    "       trellan-cli store [--store PATH] export\n"
    "       trellan-cli store [--store PATH] import       (the JSON is read from standard input)\n"
    "\n"
    "get prints the text stored under KEY exactly (exit status 1 when there is none); set\n"
    "stores standard input as the text, exactly. export prints every record as one JSON\n"
    "object of key -> text; import stores the records of such an object in one transaction\n"
    "(records it does not name are kept). Standard input may hold at most 16 MiB; input\n"
    "that cannot be read stores nothing (exit status 1), more than that neither (2).\n"
    "--store PATH is the SQLite store file; default: the user's store in\n"
    "$XDG_DATA_HOME/trellan (~/.local/share/trellan).\n";

constexpr const char* kSettingsUsage =
    "usage: trellan-cli settings [--store PATH] [--json] [--style gentle|balanced|strict|custom]\n"
    "                            [FIELD=VALUE ...]\n"
    "\n"
    "Prints the settings as the program loads them, all thirteen fields (--json: one JSON\n"
    "object). --style applies a coaching style (a preset sets its three nudge values; custom\n"
    "keeps them); each FIELD=VALUE sets one field, VALUE in JSON (paused=true,\n"
    "nudgeThreshold=70, muteUntil=null, cameraDeviceId='\"demo\"'); a text field also takes\n"
    "bare text (coachingStyle=strict). Changes apply in the order given and are saved at\n"
    "once; an unknown field or a value the program would not load changes nothing (exit\n"
    "status 2).\n";

constexpr const char* kHistoryUsage =
    "usage: trellan-cli history [--store PATH] [--json] [--days N]\n"
    "\n"
    "Prints the activity history as the program loads it: a table, newest day last (date,\n"
    "active time, share of good posture, average score, nudges shown/heeded/ignored, most\n"
    "flagged metric), or with --json the history object. --days N keeps the newest N days up\n"
    "to today, and any dated after today.\n";

Result<std::unique_ptr<SqliteStore>> openForWriting(const Result<std::filesystem::path>& file) {
    return SqliteStore::open(TRY(file), StoreAccess::ReadWrite);
}

// Standard input of set and import, read whole before the store is opened: a record is
// never written from a read that failed part way. Capped like an import file.
Result<std::string> readRecordInput() {
    return readStandardInput(kMaxRecordsFileBytes);
}

// Exit status 1 for input that could not be read, 2 for input that is too large.
int inputFailure(const Error& error) {
    printError("store", error.message + "; nothing stored");
    return error.kind == ErrorKind::Io ? 1 : 2;
}

bool isValidUtf8(const std::string& s) {
    try {
        (void)Json(s).dump();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// --- store -------------------------------------------------------------------------------

int storeGet(const Result<std::filesystem::path>& file, std::string_view key) {
    auto store = openForReading("store", file);
    const auto text = store->get(key);
    if (!text) {
        printError("store", "no record under " + quotedName(key));
        return 1;
    }
    writeOut(*text);
    return finishOutput("store", 0);
}

int storeSet(const Result<std::filesystem::path>& file, std::string_view key) {
    const auto text = readRecordInput();
    if (!text) return inputFailure(text.error());
    auto store = openForWriting(file);
    if (!store) {
        printError("store", store.error().message);
        return 1;
    }
    if (!(*store)->set(key, *text)) {
        printError("store", "could not write " + quotedName(key) + " to " +
                                quotedName((*store)->path().string()));
        return 1;
    }
    return 0;
}

int storeExport(const Result<std::filesystem::path>& file) {
    if (!file) {
        printError("store", file.error().message);
        return 1;
    }
    auto store = SqliteStore::open(*file, StoreAccess::ReadOnly);
    if (!store) {
        printError("store", store.error().message);
        return 1;
    }
    const auto records = (*store)->entries();
    if (!records) {
        printError("store", records.error().message);
        return 1;
    }
    std::string out = "{";
    bool lossy = false;
    for (const auto& r : *records) {
        if (out.size() > 1) out.push_back(',');
        appendJsonString(out, r.key);
        out.push_back(':');
        appendJsonString(out, r.text);
        if (!isValidUtf8(r.key) || !isValidUtf8(r.text)) {
            lossy = true;
            printError("store", "record " + quotedName(r.key) +
                                    " is not valid UTF-8; exported with replacement characters");
        }
    }
    out += "}\n";
    writeOut(out);
    return finishOutput("store", lossy ? 1 : 0);
}

int storeImport(const Result<std::filesystem::path>& file) {
    const auto text = readRecordInput();
    if (!text) return inputFailure(text.error());
    const auto parsed = parseJson(*text);
    if (!parsed || !parsed->is_object()) {
        printError("store", "import needs one JSON object of key -> text on standard input");
        return 2;
    }
    std::vector<StoredRecord> records;
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        if (!it->is_string()) {
            printError("store",
                       "the value of " + quotedName(it.key()) + " is not a text; nothing imported");
            return 2;
        }
        records.push_back({it.key(), it->get<std::string>()});
    }
    auto store = openForWriting(file);
    if (!store) {
        printError("store", store.error().message);
        return 1;
    }
    if (!(*store)->setAll(records)) {
        printError("store", "could not write to " + quotedName((*store)->path().string()) +
                                "; nothing imported");
        return 1;
    }
    return 0;
}

// --- settings ----------------------------------------------------------------------------

bool isTextField(std::string_view field) {
    return field == "coachingStyle" || field == "strictness" || field == "cameraDeviceId";
}

// One FIELD=VALUE from the command line, with its field name.
struct Assignment {
    std::string field;
    SettingsPatch patch;
};

Result<Assignment> parseAssignment(std::string_view arg) {
    const std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos || eq == 0) {
        return unexpected("usage", "expected FIELD=VALUE, not " + quotedName(arg));
    }
    const std::string field(arg.substr(0, eq));
    const std::string_view valueText = arg.substr(eq + 1);
    auto value = parseJson(valueText);
    if (!value) {
        if (!isTextField(field)) {
            auto known = settingsPatchFor(field, Json());
            if (!known && known.error().kind == ErrorKind::UnknownField)
                return unexpected(known.error());
            return unexpected("invalid-value",
                              field + ": " + quotedName(valueText) + " is not JSON");
        }
        value = Json(std::string(valueText));
    }
    // The reader turns a number past a double's range into infinity, which no field takes.
    if (value->is_number() && !std::isfinite(value->get<double>())) {
        return unexpected("invalid-value", field + ": the number " + quotedName(valueText) +
                                               " is out of range for any setting");
    }
    auto patch = TRY(settingsPatchFor(field, *value));
    return Assignment{field, std::move(patch)};
}

// What the program makes of `patch` over `live`: a number outside its field's range is
// clamped by the loader, so it is clamped here too and the user is told.
SettingsPatch clampedAssignment(const Settings& live, const Assignment& a) {
    const Settings asGiven = overlaySettings(live, a.patch);
    const Json given = settingsToJson(asGiven)[a.field];
    const Json loaded = settingsToJson(readStoredSettings(storedSettingsText(asGiven)))[a.field];
    if (given == loaded) return a.patch;
    auto clamped = settingsPatchFor(a.field, loaded);
    if (!clamped) return a.patch;
    printError("settings", a.field + " " + writeJson(given) + " is outside its range; set to " +
                               writeJson(loaded));
    return *clamped;
}

void printSettings(const Settings& s, bool json) {
    const Json record = settingsToJson(s);
    if (json) {
        writeOut(writeJson(record) + "\n");
        return;
    }
    std::string out;
    for (auto it = record.begin(); it != record.end(); ++it) {
        std::string name = it.key();
        name.resize(std::max<std::size_t>(name.size() + 2, 20), ' ');
        out += name + writeJson(*it) + "\n";
    }
    writeOut(out);
}

// One change on the command line: a coaching style or one field.
using SettingsChange = std::variant<CoachingStyle, Assignment>;

int changeSettings(const std::optional<std::string>& storePath, bool json,
                   const std::vector<SettingsChange>& changes) {
    const auto file =
        storeFile(storePath, changes.empty() ? StoreAccess::ReadOnly : StoreAccess::ReadWrite);
    if (changes.empty()) {
        auto store = openForReading("settings", file);
        printSettings(loadSettings(*store), json);
        return finishOutput("settings", 0);
    }

    auto store = openForWriting(file);
    if (!store) {
        printError("settings", store.error().message + "; nothing changed");
        return 1;
    }
    KeyValueStore& kv = **store;
    Settings live = loadSettings(kv);
    for (const auto& change : changes) {
        if (const auto* style = std::get_if<CoachingStyle>(&change)) {
            live = applyCoachingStyle(kv, live, *style);
        } else {
            live = updateSettings(kv, live, clampedAssignment(live, std::get<Assignment>(change)));
        }
    }
    // The program ignores a dropped write; a command line must not.
    if (kv.get(kSettingsKey) != storedSettingsText(live)) {
        printError("settings",
                   "could not save the settings to " + quotedName((*store)->path().string()));
        return 1;
    }
    printSettings(loadSettings(kv), json);
    return finishOutput("settings", 0);
}

// --- history -----------------------------------------------------------------------------

// The history table's H:MM:SS, which lines up in a column; the dashboard's formatDuration
// ("1h 5m") reads better in prose. Stored counters may hold anything; only plausible whole
// seconds get the clock layout.
std::string clockDuration(double seconds) {
    constexpr double kMaxClockSeconds = 1e12;
    if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxClockSeconds ||
        seconds != std::trunc(seconds)) {
        return formatNumber(seconds) + "s";
    }
    const auto s = static_cast<long long>(seconds);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

std::string goodShare(const DayActivity& d) {
    const auto share = goodPercent(d.goodSeconds, d.poorSeconds);
    return share ? std::to_string(*share) + "%" : "-";
}

std::string mostFlagged(const DayActivity& d) {
    std::optional<Metric> best;
    for (Metric m : kMetrics) {
        const double v = d.componentBadSeconds[m];
        if (v > 0 && (!best || v > d.componentBadSeconds[*best])) best = m;
    }
    return best ? std::string(metricKey(*best)) : "-";
}

void printHistoryTable(const ActivityHistory& history) {
    struct Row {
        std::array<std::string, 8> cells;
    };
    std::vector<Row> rows;
    rows.push_back(
        {{"date", "active", "good", "avg score", "shown", "heeded", "ignored", "most flagged"}});
    for (const auto& [key, d] : history) {
        const auto avg = averageScore(d);
        rows.push_back(
            {{key, clockDuration(d.goodSeconds + d.poorSeconds), goodShare(d),
              avg ? formatNumber(*avg) : "-", formatNumber(d.alertCount),
              formatNumber(d.nudgesHeeded), formatNumber(d.nudgesIgnored), mostFlagged(d)}});
    }
    std::array<std::size_t, 8> widths{};
    for (const auto& r : rows) {
        for (std::size_t c = 0; c < widths.size(); ++c) {
            widths[c] = std::max(widths[c], r.cells[c].size());
        }
    }
    std::string out;
    for (const auto& r : rows) {
        std::string line;
        for (std::size_t c = 0; c < widths.size(); ++c) {
            std::string cell = r.cells[c];
            if (c + 1 < widths.size()) cell.resize(widths[c] + 2, ' ');
            line += cell;
        }
        out += line + "\n";
    }
    if (history.empty()) out += "(no recorded days)\n";
    writeOut(out);
}

}  // namespace

int runStore(Args args) {
    std::optional<std::string> storePath;
    std::vector<std::string> words;
    CLI::App app;
    addStoreOption(app, storePath);
    app.add_option("ACTION", words);
    if (auto exit = parseCommandLine(app, "store", kStoreUsage, args)) return *exit;
    const std::string_view action = words.empty() ? std::string_view() : words[0];
    const std::size_t wanted = (action == "get" || action == "set") ? 2 : 1;
    if ((action != "get" && action != "set" && action != "export" && action != "import") ||
        words.size() != wanted) {
        printError("store", words.empty() ? "missing action" : "bad arguments");
        std::fputs(kStoreUsage, stderr);
        return 2;
    }
    if (!checkStorePath("store", storePath)) return 2;
    const bool writes = action == "set" || action == "import";
    const auto file = storeFile(storePath, writes ? StoreAccess::ReadWrite : StoreAccess::ReadOnly);
    if (action == "get") return storeGet(file, words[1]);
    if (action == "set") return storeSet(file, words[1]);
    if (action == "export") return storeExport(file);
    return storeImport(file);
}

int runSettings(Args args) {
    std::optional<std::string> storePath;
    bool json = false;
    std::vector<std::string> styles;
    std::vector<std::string> assignments;
    CLI::App app;
    addStoreOption(app, storePath);
    app.add_flag("--json", json);
    CLI::Option* styleOption = app.add_option("--style", styles)
                                   ->expected(1)
                                   ->allow_extra_args(false)
                                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option* assignmentOption = app.add_option("FIELD=VALUE", assignments);
    if (auto exit = parseCommandLine(app, "settings", kSettingsUsage, args)) return *exit;

    // Changes apply in the order given, styles and fields interleaved.
    std::vector<SettingsChange> changes;
    std::size_t nextStyle = 0, nextAssignment = 0;
    for (const CLI::Option* option : app.parse_order()) {
        if (option == styleOption && nextStyle < styles.size()) {
            const std::string& name = styles[nextStyle++];
            const auto style = coachingStyleFromName(name);
            if (!style) {
                printError("settings", "--style must be gentle, balanced, strict or custom, not " +
                                           quotedName(name));
                return 2;
            }
            changes.emplace_back(*style);
        } else if (option == assignmentOption && nextAssignment < assignments.size()) {
            auto assignment = parseAssignment(assignments[nextAssignment++]);
            if (!assignment) {
                printError("settings", assignment.error().message + "; nothing changed");
                return 2;
            }
            changes.emplace_back(std::move(*assignment));
        }
    }
    if (!checkStorePath("settings", storePath)) return 2;
    return changeSettings(storePath, json, changes);
}

int runHistory(Args args) {
    std::optional<std::string> storePath;
    bool json = false;
    std::optional<std::size_t> days;
    CLI::App app;
    addStoreOption(app, storePath);
    app.add_flag("--json", json);
    app.add_option_function<std::string>("--days", [&days](const std::string& n) {
        std::size_t value = 0;
        const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), value);
        if (ec != std::errc{} || end != n.data() + n.size() || value == 0) {
            rejectValue("--days needs a whole number of at least 1, not " + quotedName(n));
        }
        days = value;
    });
    if (auto exit = parseCommandLine(app, "history", kHistoryUsage, args)) return *exit;
    if (!checkStorePath("history", storePath)) return 2;
    auto store = openForReading("history", storeFile(storePath, StoreAccess::ReadOnly));
    ActivityHistory history = loadHistory(*store);
    // Counted back from today, as the program keeps them: days dated later stay listed.
    if (days) keepNewestDays(history, *days, todayKey(systemWallClock()));
    if (json) {
        writeOut(historyText(history) + "\n");
    } else {
        printHistoryTable(history);
    }
    return finishOutput("history", 0);
}

}  // namespace trellan::cli
