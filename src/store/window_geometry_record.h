#pragma once
// The main window's size and place from the last run: "tr_window_v1", a JSON object
// {"width":900,"height":640,"x":120,"y":80}. The place is absent where the display server
// does not let programs place their windows (Wayland).

#include <optional>

#include "store/key_value_store.h"

namespace trellan {

inline constexpr const char* kWindowGeometryKey = "tr_window_v1";

struct SavedWindowGeometry {
    std::optional<int> x;  // both or neither
    std::optional<int> y;
    int width = 0;
    int height = 0;
    bool operator==(const SavedWindowGeometry&) const = default;
};

// The stored geometry; none when absent, unreadable or out of any screen's range.
std::optional<SavedWindowGeometry> readStoredWindowGeometry(const std::optional<std::string>& text);
std::optional<SavedWindowGeometry> loadWindowGeometry(KeyValueStore& store);
// False when the write was dropped, or for a geometry the reader would refuse.
bool saveWindowGeometry(KeyValueStore& store, const SavedWindowGeometry& geometry);

}  // namespace trellan
