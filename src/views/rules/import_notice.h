#pragma once
// The notice of the first start after an import: what the import brought back.

#include <string>

#include "store/import_marker.h"

namespace trellan::views {

// "Restored your settings, baseline and 14 days of history from the import".
std::string importNotice(const ImportSummary& summary);

}  // namespace trellan::views
