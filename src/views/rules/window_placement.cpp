/*
 * Restores the main window's saved size and position onto the current work areas.
 * restoredPlacement picks the screen holding the saved window's centre, otherwise the one it
 * overlaps most. With no such screen, no saved position or canPlace false, it sizes against the
 * first area and gives no position. Size is clamped to the area and the minimums, and the position
 * is moved inside the area.
 */
#include "views/rules/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace trellan::views {

namespace {

std::int64_t overlap(const WorkArea& a, int x, int y, int width, int height) {
    // Sums are taken in 64 bits so that x + width can't overflow int.
    const std::int64_t w =
        std::min<std::int64_t>(a.x + a.width, std::int64_t{x} + width) - std::max(a.x, x);
    const std::int64_t h =
        std::min<std::int64_t>(a.y + a.height, std::int64_t{y} + height) - std::max(a.y, y);
    // Disjoint rectangles give a width or height of zero or less, so their overlap is 0.
    return w > 0 && h > 0 ? w * h : 0;
}

bool contains(const WorkArea& a, std::int64_t x, std::int64_t y) {
    return x >= a.x && x < std::int64_t{a.x} + a.width && y >= a.y &&
           y < std::int64_t{a.y} + a.height;
}

// The screen the saved window belongs to; none when it is on none of them.
const WorkArea* screenOf(const SavedWindowGeometry& s, std::span<const WorkArea> areas) {
    const std::int64_t cx = std::int64_t{*s.x} + s.width / 2;
    const std::int64_t cy = std::int64_t{*s.y} + s.height / 2;
    for (const WorkArea& a : areas) {
        if (contains(a, cx, cy)) return &a;
    }
    const WorkArea* best = nullptr;
    std::int64_t most = 0;
    for (const WorkArea& a : areas) {
        const std::int64_t o = overlap(a, *s.x, *s.y, s.width, s.height);
        if (o > most) {
            most = o;
            best = &a;
        }
    }
    return best;
}

// The minimum wins over the available size: saved 1400, available 1280, minimum 800 gives 1280;
// with 600 available it gives 800.
int fitted(int saved, int available, int minimum) {
    return std::max(minimum, std::min(saved, available));
}

// Moves [at, at + size) into [from, from + span); a window larger than the span starts at it.
int into(int at, int size, int from, int span) {
    // at 1900, size 800, area from 0 spanning 1920: min(1900, 1120) = 1120, so the right edge
    // lands on the area's edge.
    return std::max(from, std::min(at, from + span - size));
}

}  // namespace

std::optional<WindowPlacement> restoredPlacement(const SavedWindowGeometry& saved,
                                                 std::span<const WorkArea> areas, bool canPlace) {
    if (areas.empty()) return std::nullopt;
    // Without a saved x and y, or when placing isn't allowed, only the size is restored.
    const WorkArea* screen = canPlace && saved.x && saved.y ? screenOf(saved, areas) : nullptr;
    const WorkArea& area = screen ? *screen : areas.front();
    WindowPlacement p;
    p.width = fitted(saved.width, area.width, kMainMinWidth);
    p.height = fitted(saved.height, area.height, kMainMinHeight);
    if (screen) {
        p.position = Position{into(*saved.x, p.width, area.x, area.width),
                              into(*saved.y, p.height, area.y, area.height)};
    }
    return p;
}

}  // namespace trellan::views
