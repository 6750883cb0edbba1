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

}  // namespace
}  // namespace trellan::views
