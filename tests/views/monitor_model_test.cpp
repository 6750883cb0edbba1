#include "views/models/monitor_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace trellan::views {
namespace {

// A store that could not be opened: its error screen, over everything, until the user
// chooses to go on without a store.
TEST(MonitorModel, TheStoreErrorShowsUntilTheUserGoesOnWithoutAStore) {
    MonitorModel monitor{[](MonitorCommand) {}, [] { return CameraFrame{}; }};
    QSignalSpy changed(&monitor, &MonitorModel::changed);
    EXPECT_FALSE(monitor.showStoreError());
    const QString problem = QStringLiteral(
        "store /x/trellan.sqlite3: cannot open: its full path is 620 bytes long, and SQLite "
        "opens paths of at most 504 bytes");
    monitor.setStoreProblem(problem);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(monitor.showStoreError());
    EXPECT_EQ(monitor.storeErrorTitle(), "Trellan can't open the file it keeps your data in.");
    EXPECT_TRUE(monitor.storeErrorDetail().startsWith(problem))
        << monitor.storeErrorDetail().toStdString();
    EXPECT_EQ(monitor.storeErrorButton(), "Continue without saving");

    monitor.continueWithoutStore();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_FALSE(monitor.showStoreError());
    EXPECT_TRUE(monitor.storeErrorTitle().isEmpty());
    EXPECT_TRUE(monitor.storeErrorDetail().isEmpty());
}

// The screen hands the notice's placement every pill's box, an empty one for a pill that is
// hidden: only the shown ones move the notice.
TEST(MonitorModel, TheNoticeMovesPastShownPillsOnly) {
    MonitorModel monitor{[](MonitorCommand) {}, [] { return CameraFrame{}; }};
    const QSizeF window(900, 640);
    const QSizeF notice(300, 36);
    const QRectF card(632, 20, 248, 266);
    const QRectF controls(682, 554, 194, 58);
    const QRectF reconnecting(345, 20, 210, 36);
    const QRectF hidden;
    EXPECT_EQ(monitor.noticeSpot(window, notice, card, true, controls, {hidden, hidden}),
              QPointF(300, 20));
    EXPECT_EQ(monitor.noticeSpot(window, notice, card, true, controls, {hidden, reconnecting}),
              QPointF(300, 64));
}

}  // namespace
}  // namespace trellan::views
