#pragma once
// Where the main window comes back at start: the size and place of the last run, kept only
// where they still make sense on the screens there are now.

#include <optional>
#include <span>

#include "store/window_geometry_record.h"
#include "views/rules/main_screen_rules.h"

namespace trellan::views {

// The main window's minimum size once onboarding is done.
inline constexpr int kMainMinWidth = 560;
inline constexpr int kMainMinHeight = 600;

struct WindowPlacement {
    std::optional<Position> position;  // none: where the window system or the program puts it
    int width = 0;
    int height = 0;
    bool operator==(const WindowPlacement&) const = default;
};

// `areas`: the usable areas of the current screens, the primary one first. `canPlace`: the
// display server lets the program place its windows (not so on Wayland).
// - The place is kept when the saved window's centre lies on a screen (else the screen it
//   overlaps most); a window on no current screen (one unplugged) keeps only its size.
// - The size is at least the minimum and at most that screen's area (the primary one when
//   there is no place), the minimum winning on a screen smaller than it.
// - The place is moved just as far as needed to bring the window into that area.
// None without screens.
std::optional<WindowPlacement> restoredPlacement(const SavedWindowGeometry& saved,
                                                 std::span<const WorkArea> areas, bool canPlace);

}  // namespace trellan::views
