/*
 * Writes the two sentences about an import: importNotice lists what an import brought back, and
 * importFailureLine explains a refused file by its error kind.
 */
#include "views/rules/import_notice.h"

#include <vector>

namespace trellan::views {

std::string importNotice(const ImportSummary& s) {
    std::vector<std::string> parts;
    if (s.settings) parts.emplace_back("settings");
    if (s.baseline) parts.emplace_back("baseline");
    if (s.historyDays == 1) parts.emplace_back("1 day of history");
    // One day and several days take separate wordings; 0 days adds nothing.
    if (s.historyDays > 1) parts.push_back(std::to_string(s.historyDays) + " days of history");
    // An import of nothing the screens show (the onboarding flag alone) still took effect.
    if (parts.empty()) return "Restored your data from the import";
    std::string list = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // The last part joins with "and", earlier ones with commas: three parts give "settings,
        // baseline and 3 days of history".
        list += i + 1 == parts.size() ? " and " : ", ";
        list += parts[i];
    }
    return "Restored your " + list + " from the import";
}

std::string importFailureLine(ErrorKind kind, std::string_view fileName) {
    const std::string name(fileName);
    switch (kind) {
        case ErrorKind::NotFound:
            return "Nothing imported: " + name + " is no longer there.";
        case ErrorKind::PermissionDenied:
            return "Nothing imported: Trellan may not read " + name +
                   ". Copy it to your home folder and import the copy.";
        case ErrorKind::Io:
            return "Nothing imported: " + name + " could not be read. Try again, or import a copy.";
        // Any other error kind is reported as a file of the wrong format.
        default:
            return "Nothing imported: " + name +
                   " isn't a Trellan export. Choose a file saved with \"Export my data\".";
    }
}

}  // namespace trellan::views
