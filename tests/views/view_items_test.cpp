// The theme's drawing helpers on Qt's offscreen platform with the program's software renderer:
// a line icon repaints when its glyph or colour changes, a halo stays dark right beside thin
// letters, and wrapping avoids a lone last word.
#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "views/items/render_backend.h"
#include "views/items/soft_shadow.h"
#include "views/items/theme_fonts.h"
#include "views/models/monitor_model.h"

namespace trellan::views {
namespace {

int pixelsOf(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) ++n;
    return n;
}

// A line icon in a window of its own, shown and drawn once.
struct IconScene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> icon;

    IconScene() {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Trellan\n"
            "LineIcon { width: 24; height: 24; strokeWidth: 4;"
            " color: '#00ff00'; glyph: 'M2 6H22' }",
            QUrl());
        icon.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!icon) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        window->resize(24, 24);
        window->setColor(Qt::white);
        icon->setParentItem(window->contentItem());
        window->show();
    }
};

// The settings' update line turns its green tick into an orange mark: the icon must show the
// new glyph and colour, not the picture it was first drawn with.
TEST(LineIcon, RepaintsWhenItsGlyphOrColourChanges) {
    struct Case {
        const char* name;
        std::function<void(QQuickItem*)> change;
        QColor before;
        QColor after;
        int rowGone;  // a row the first glyph covers and the new one does not; -1 when same
    };
    const Case cases[] = {
        {"colour", [](QQuickItem* i) { i->setProperty("color", QColor("#ff0000")); },
         QColor("#00ff00"), QColor("#ff0000"), -1},
        {"glyph", [](QQuickItem* i) { i->setProperty("glyph", "M2 18H22"); }, QColor("#00ff00"),
         QColor("#00ff00"), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IconScene scene;
        ASSERT_TRUE(scene.icon);
        const QImage first = scene.window->grabWindow();
        ASSERT_GT(pixelsOf(first, c.before), 0);
        c.change(scene.icon.get());
        const QImage second = scene.window->grabWindow();
        EXPECT_GT(pixelsOf(second, c.after), 0);
        if (c.before != c.after) {
            EXPECT_EQ(pixelsOf(second, c.before), 0);
        }
        if (c.rowGone >= 0) {
            EXPECT_NE(second.pixelColor(12, c.rowGone), c.before);
            EXPECT_EQ(second.pixelColor(12, 18), c.after);
        }
    }
}

// Over a bright picture, white letters need the halo's strength right beside them: a
// stylesheet blur of the same length on a thin stroke leaves about a fifth of it there.
TEST(HaloShadow, FullStrengthBesideAThinStrokeFadingOutOverItsReach) {
    QImage mask(120, 60, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.fillRect(QRect(58, 0, 3, 60), Qt::white);  // a 3 px stem, like a letter's
    }
    const QColor colour(0, 0, 0, 166);  // 0.65
    const QImage halo = haloShadow(mask, 20, colour);
    const QImage css = blurredShadow(mask, 20, colour);
    const auto alphaAt = [](const QImage& image, int x) { return qAlpha(image.pixel(x, 30)); };
    EXPECT_GE(alphaAt(halo, 63), 140) << "2 px from the stem";
    EXPECT_LT(alphaAt(css, 63), 40) << "what a plain blur leaves there";
    EXPECT_GT(alphaAt(halo, 70), alphaAt(halo, 76));
    EXPECT_LE(alphaAt(halo, 61 + 22), 3) << "nothing beyond its reach";
}

// Lines of `text` wrapped at `width`, as the screens wrap them.
QStringList linesOf(const QString& text, const QFont& font, qreal width) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

TEST(BalancedWidth, NoLoneLastWordWhereANarrowerMeasureAvoidsIt) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    const QString orphan = QStringLiteral("Close the app that is using it, then try again now.");
    // A width that leaves "now." alone on the second line.
    qreal width = 1000;
    while (linesOf(orphan, font, width - 1).size() == 1) --width;
    width -= 1;
    ASSERT_EQ(linesOf(orphan, font, width).size(), 2);
    ASSERT_FALSE(linesOf(orphan, font, width).last().contains(' '));

    const qreal balanced = balancedWidth(orphan, font, width);
    EXPECT_LT(balanced, width);
    const QStringList wrapped = linesOf(orphan, font, balanced);
    EXPECT_EQ(wrapped.size(), 2);
    EXPECT_TRUE(wrapped.last().contains(' ')) << wrapped.last().toStdString();

    // A first paragraph that just fits the width holds it: the second is balanced at the cost
    // of one more line.
    const QString held = linesOf(orphan, font, width).first() + QLatin1Char('\n') + orphan;
    const qreal heldWidth = balancedWidth(held, font, width);
    EXPECT_LT(heldWidth, width);
    int heldLines = 0;
    for (const QString& paragraph : held.split(QLatin1Char('\n'))) {
        const QStringList lines = linesOf(paragraph, font, heldWidth);
        heldLines += static_cast<int>(lines.size());
        if (lines.size() > 1) EXPECT_TRUE(lines.last().contains(' ')) << lines.last().toStdString();
    }
    EXPECT_LE(heldLines, 4);

    struct Case {
        const char* name;
        QString text;
        qreal width;
    };
    const Case keep[] = {
        {"one line", orphan, 2000},
        {"a last line of two words already", orphan, balanced},
        {"a single word", QStringLiteral("Unbreakable"), 20},
        {"no width", orphan, 0},
    };
    for (const Case& c : keep) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(balancedWidth(c.text, font, c.width), c.width);
    }
}

// The one-time notice is a white pill sized by its text: one line while the text fits its
// widest, two lines past it, and never wider than it may be.
TEST(NoticePill, SizedByItsTextUpToItsWidest) {
    MonitorModel monitor{[](MonitorCommand) {}, [] { return CameraFrame{}; }};
    MonitorSnapshot working;
    working.onboardingDone = true;
    monitor.setSnapshot(std::make_shared<const MonitorSnapshot>(working));
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Trellan\nNoticePill { maximumWidth: 400 }", QUrl());
    std::unique_ptr<QQuickItem> pill(
        qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("monitor"), QVariant::fromValue(&monitor)}})));
    ASSERT_TRUE(pill) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(600, 200);
    window.setColor(Qt::black);
    pill->setParentItem(window.contentItem());
    window.show();

    monitor.setNotice(QStringLiteral("Restored your settings from the import"));
    const QImage shortPill = window.grabWindow();
    const qreal shortWidth = pill->width();
    const qreal oneLine = pill->height();
    EXPECT_TRUE(pill->isVisible());
    EXPECT_GT(shortWidth, 150);
    EXPECT_LT(shortWidth, 400);
    // Drawn: the pill's white fill between the text and the edge.
    EXPECT_EQ(shortPill.pixelColor(6, static_cast<int>(oneLine / 2)), QColor(Qt::white));

    monitor.setNotice(QStringLiteral(
        "Restored your settings, baseline and 14 days of history from the import, and more"));
    window.grabWindow();
    EXPECT_LE(pill->width(), 400);
    EXPECT_GT(pill->width(), shortWidth);
    EXPECT_GT(pill->height(), oneLine + 10) << "the longer text takes a second line";

    monitor.dismissNotice();
    EXPECT_FALSE(pill->isVisible());
}

}  // namespace
}  // namespace trellan::views

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    trellan::views::chooseRenderBackend();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
