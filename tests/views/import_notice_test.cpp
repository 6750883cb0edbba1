/*
 * Checks the sentences shown after an import. importNotice names what an ImportSummary says was
 * restored, and importFailureLine picks a sentence from an ErrorKind and puts the file's name in
 * it. The last test feeds real files through readRecordsFile, so the error kinds it reports are
 * the same kinds the sentences are keyed on.
 */
#include "views/rules/import_notice.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/records_file.h"

namespace trellan::views {
namespace {

namespace fs = std::filesystem;

TEST(ImportNotice, NamesWhatTheImportRestored) {
    struct Case {
        ImportSummary summary;
        const char* text;
    };
    // The first three fields are settings, baseline and a day count. The count reads "day" for 1
    // and "days" otherwise, and the fourth field alone adds nothing to the sentence. When nothing
    // is named, as for a default summary, the sentence falls back to "your data".
    const Case cases[] = {
        {{true, true, 14, true},
         "Restored your settings, baseline and 14 days of history from the import"},
        {{true, true, 0, true}, "Restored your settings and baseline from the import"},
        {{false, true, 1, false}, "Restored your baseline and 1 day of history from the import"},
        {{true, false, 30, false}, "Restored your settings and 30 days of history from the import"},
        {{false, false, 2, false}, "Restored your 2 days of history from the import"},
        {{true, false, 0, false}, "Restored your settings from the import"},
        {{false, false, 0, true}, "Restored your data from the import"},
        {{}, "Restored your data from the import"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(importNotice(c.summary), c.text);
    }
}

TEST(ImportFailureLine, SaysWhatIsWrongWithTheFileAndWhatToDo) {
    const std::string notAnExport =
        "Nothing imported: backup.json isn't a Trellan export. Choose a file saved with \"Export "
        "my data\".";
    struct Case {
        ErrorKind kind;
        std::string line;
    };
    // Other is the catch-all kind, and the user sees it as the file not being an export.
    const Case cases[] = {
        {ErrorKind::NotFound, "Nothing imported: backup.json is no longer there."},
        {ErrorKind::PermissionDenied,
         "Nothing imported: Trellan may not read backup.json. Copy it to your home folder and "
         "import the copy."},
        {ErrorKind::Io,
         "Nothing imported: backup.json could not be read. Try again, or import a copy."},
        {ErrorKind::Other, notAnExport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(importFailureLine(c.kind, "backup.json"), c.line);
    }
}

// The file's own faults reach the user as the sentences above.
TEST(ImportFailureLine, ReadRecordsFileGivesTheKindThatPicksTheSentence) {
    // The process id keeps the directories of separate test runs apart. The test then makes a file
    // that holds no JSON and a file with no permissions at all.
    const fs::path dir = fs::temp_directory_path() / ("import-line-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path notJson = dir / "notes.json";
    std::ofstream(notJson) << "hello";
    const fs::path locked = dir / "locked.json";
    std::ofstream(locked) << "{}";
    fs::permissions(locked, fs::perms::none);
    struct Case {
        const char* name;
        fs::path file;
        std::string line;
    };
    // A folder and a file that is not JSON both come back as Other, so both read as "not an
    // export".
    std::vector<Case> cases = {
        {"gone", dir / "gone.json", "Nothing imported: gone.json is no longer there."},
        {"a folder", dir,
         "Nothing imported: " + dir.filename().string() +
             " isn't a Trellan export. Choose a file saved with \"Export my data\"."},
        {"not an export", notJson,
         "Nothing imported: notes.json isn't a Trellan export. Choose a file saved with "
         "\"Export my data\"."},
    };
    // Root reads whatever the permissions say.
    if (::geteuid() != 0) {
        cases.push_back({"unreadable to the user", locked,
                         "Nothing imported: Trellan may not read locked.json. Copy it to your "
                         "home folder and import the copy."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case has to fail to read, and the kind of that failure picks the line.
        const auto records = readRecordsFile(c.file);
        ASSERT_FALSE(records);
        EXPECT_EQ(importFailureLine(records.error().kind, c.file.filename().string()), c.line);
    }
    // The owner's permissions are given back to the locked file before the directory is removed.
    fs::permissions(locked, fs::perms::owner_all);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace trellan::views
