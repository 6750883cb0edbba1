#include "views/rules/import_notice.h"

#include <gtest/gtest.h>

namespace trellan::views {
namespace {

TEST(ImportNotice, NamesWhatTheImportRestored) {
    struct Case {
        ImportSummary summary;
        const char* text;
    };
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
    struct Case {
        const char* code;
        const char* line;
    };
    const Case cases[] = {
        {"missing", "Nothing imported: backup.json is no longer there."},
        {"denied",
         "Nothing imported: Trellan may not read backup.json. Copy it to your home folder and "
         "import the copy."},
        {"unreadable",
         "Nothing imported: backup.json could not be read. Try again, or import a copy."},
        {"not-a-file",
         "Nothing imported: backup.json isn't a Trellan export. Choose a file saved with \"Export "
         "my data\"."},
        {"too-large",
         "Nothing imported: backup.json isn't a Trellan export. Choose a file saved with \"Export "
         "my data\"."},
        {"import",
         "Nothing imported: backup.json isn't a Trellan export. Choose a file saved with \"Export "
         "my data\"."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(importFailureLine(c.code, "backup.json"), c.line);
    }
}

}  // namespace
}  // namespace trellan::views
