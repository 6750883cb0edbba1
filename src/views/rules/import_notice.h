#pragma once
// The notice of the first start after an import: what the import brought back.

#include <string>
#include <string_view>

#include "base/result.h"
#include "store/import_marker.h"

namespace trellan::views {

// "Restored your settings, baseline and 14 days of history from the import".
std::string importNotice(const ImportSummary& summary);

// The line under "Import data" when the file is refused: a sentence that names the file by
// its name and says what to do, for the error kinds of readRecordsFile.
std::string importFailureLine(ErrorKind kind, std::string_view fileName);

}  // namespace trellan::views
