#include "shell/window_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <vector>

#include "store/window_geometry_record.h"
#include "views/rules/window_placement.h"

namespace trellan::shell {

namespace {

bool canPlaceWindows() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

views::WorkArea area(const QScreen* screen) {
    const QRect r = screen->availableGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

}  // namespace

void restoreWindowGeometry(QWindow* window, KeyValueStore& store) {
    if (!window) return;
    const std::optional<SavedWindowGeometry> saved = loadWindowGeometry(store);
    if (!saved) return;
    std::vector<views::WorkArea> areas;
    if (const QScreen* primary = QGuiApplication::primaryScreen()) areas.push_back(area(primary));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) areas.push_back(area(screen));
    }
    const auto placement = views::restoredPlacement(*saved, areas, canPlaceWindows());
    if (!placement) return;
    window->resize(placement->width, placement->height);
    // The saved place is the frame's, so the title bar comes back where it was.
    if (placement->position) {
        window->setFramePosition(QPoint(placement->position->x, placement->position->y));
    }
}

void saveWindowGeometry(const QWindow* window, KeyValueStore& store) {
    // A window never shown in this run (started to the tray) has no geometry of its own yet.
    if (!window || !window->handle()) return;
    if (window->windowStates() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // The onboarding flow's fixed 700 x 560 is below the working minimum: never saved.
    if (window->width() < views::kMainMinWidth || window->height() < views::kMainMinHeight) return;
    SavedWindowGeometry g;
    g.width = window->width();
    g.height = window->height();
    if (canPlaceWindows()) {
        const QPoint at = window->framePosition();
        g.x = at.x();
        g.y = at.y();
    }
    (void)trellan::saveWindowGeometry(store, g);
}

}  // namespace trellan::shell
