#include "views/rules/window_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace trellan::views {
namespace {

// A 1920 x 1080 primary screen with a 30 px panel, and a 1280 x 1024 screen to its right.
const std::vector<WorkArea> kTwoScreens = {{0, 30, 1920, 1050}, {1920, 0, 1280, 1024}};

SavedWindowGeometry at(int x, int y, int width, int height) {
    return {x, y, width, height};
}

TEST(WindowPlacement, ASavedGeometryComesBackOnlyWhereItStillFits) {
    struct Case {
        const char* name;
        SavedWindowGeometry saved;
        std::vector<WorkArea> areas;
        bool canPlace;
        std::optional<WindowPlacement> placement;
    };
    const std::vector<Case> cases = {
        {"as it was on the primary screen", at(100, 200, 900, 640), kTwoScreens, true,
         WindowPlacement{Position{100, 200}, 900, 640}},
        {"as it was on the second screen", at(2000, 100, 900, 640), kTwoScreens, true,
         WindowPlacement{Position{2000, 100}, 900, 640}},
        {"hanging off the right edge: moved in", at(2800, 500, 900, 640), kTwoScreens, true,
         WindowPlacement{Position{2300, 384}, 900, 640}},
        {"under the panel: moved down", at(100, 0, 900, 640), kTwoScreens, true,
         WindowPlacement{Position{100, 30}, 900, 640}},
        {"across both, centre on the primary: kept on the primary", at(1200, 100, 900, 640),
         kTwoScreens, true, WindowPlacement{Position{1020, 100}, 900, 640}},
        {"centre on no screen: the screen it overlaps most", at(-800, 100, 900, 640), kTwoScreens,
         true, WindowPlacement{Position{0, 100}, 900, 640}},
        {"on a screen unplugged since: the size only", at(3500, 100, 900, 640), kTwoScreens, true,
         WindowPlacement{std::nullopt, 900, 640}},
        {"below the minimum size", at(100, 100, 300, 200), kTwoScreens, true,
         WindowPlacement{Position{100, 100}, 560, 600}},
        {"larger than the screen it is on", at(0, 0, 4000, 3000), kTwoScreens, true,
         WindowPlacement{Position{0, 30}, 1920, 1050}},
        {"a screen lower than the minimum: the minimum wins, top aligned",
         at(50, 40, 900, 640),
         {{0, 0, 1024, 550}},
         true,
         WindowPlacement{Position{50, 0}, 900, 600}},
        {"Wayland: the size only, fitted to the primary screen", at(2000, 100, 1500, 1040),
         kTwoScreens, false, WindowPlacement{std::nullopt, 1500, 1040}},
        {"Wayland on a small primary screen",
         SavedWindowGeometry{std::nullopt, std::nullopt, 1500, 1040},
         {{0, 0, 1280, 770}, {1280, 0, 2560, 1440}},
         false,
         WindowPlacement{std::nullopt, 1280, 770}},
        {"saved without a place", SavedWindowGeometry{std::nullopt, std::nullopt, 900, 640},
         kTwoScreens, true, WindowPlacement{std::nullopt, 900, 640}},
        {"no screens", at(100, 100, 900, 640), {}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(restoredPlacement(c.saved, c.areas, c.canPlace), c.placement);
    }
}

}  // namespace
}  // namespace trellan::views
