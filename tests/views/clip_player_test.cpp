// The slides' clip player on Qt's offscreen platform: both packaged clips play from the
// program's resources, the first frame is there at once, and decoding stops whenever the clip
// is not to be seen. The player's clock is held still: the first frame comes synchronously,
// and however long decoding takes, no second frame falls due.
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "views/items/clip_player.h"

namespace trellan::views {
namespace {

struct Scene {
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    QQuickItem* holder = nullptr;  // the slide the player sits on
    ClipPlayer* player = nullptr;
    double nowMs = 1000;

    Scene() {
        window->resize(400, 300);
        holder = new QQuickItem(window->contentItem());
        player = new ClipPlayer(holder);
        player->setSize(QSizeF(263, 224));
        player->setClock([this] { return nowMs; });
    }
};

TEST(ClipPlayer, BothPackagedClipsShowAFrameAtOnce) {
    for (const char* source : {"/videos/calibrate-posture.mp4", "/videos/close-and-forget.mp4"}) {
        SCOPED_TRACE(source);
        Scene scene;
        scene.window->show();
        scene.player->setSource(source);
        scene.player->setPlaying(true);
        EXPECT_TRUE(scene.player->active());
        EXPECT_EQ(scene.player->framesShown(), 1);
        EXPECT_EQ(scene.player->error(), QString());
    }
}

// Every way the clip leaves the screen stops the decoder, and coming back starts it again.
TEST(ClipPlayer, DecodesOnlyWhileItCanBeSeen) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> hide;
        std::function<void(Scene&)> show;
    };
    const Case cases[] = {
        {"not playing", [](Scene& s) { s.player->setPlaying(false); },
         [](Scene& s) { s.player->setPlaying(true); }},
        {"the slide hidden (the flow moved on)", [](Scene& s) { s.holder->setVisible(false); },
         [](Scene& s) { s.holder->setVisible(true); }},
        {"the window hidden (to the tray)", [](Scene& s) { s.window->hide(); },
         [](Scene& s) { s.window->show(); }},
        {"taken out of the window", [](Scene& s) { s.holder->setParentItem(nullptr); },
         [](Scene& s) { s.holder->setParentItem(s.window->contentItem()); }},
        {"no source", [](Scene& s) { s.player->setSource(""); },
         [](Scene& s) { s.player->setSource("/videos/close-and-forget.mp4"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.window->show();
        scene.player->setSource("/videos/close-and-forget.mp4");
        scene.player->setPlaying(true);
        ASSERT_TRUE(scene.player->active());
        QSignalSpy activeChanged(scene.player, &ClipPlayer::activeChanged);
        c.hide(scene);
        EXPECT_FALSE(scene.player->active());
        EXPECT_EQ(activeChanged.count(), 1);
        const int shown = scene.player->framesShown();
        c.show(scene);
        EXPECT_TRUE(scene.player->active());
        EXPECT_EQ(scene.player->framesShown(), shown + 1) << "the first frame again, at once";
    }
}

TEST(ClipPlayer, AClipThatCannotPlaySaysWhyAndStaysIdle) {
    struct Case {
        const char* name;
        const char* source;
        const char* error;
    };
    const Case cases[] = {
        {"not packaged", "/videos/missing.mp4",
         "'/videos/missing.mp4' is not among the packaged clips"},
        // Any resource that is not a video: the theme's fonts are packaged too.
        {"not a video", "/fonts/righteous-latin-400-normal.woff2",
         "'/fonts/righteous-latin-400-normal.woff2' does not open as a video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.window->show();
        scene.player->setSource(c.source);
        scene.player->setPlaying(true);
        EXPECT_FALSE(scene.player->active());
        EXPECT_EQ(scene.player->framesShown(), 0);
        EXPECT_TRUE(scene.player->error().startsWith(c.error))
            << scene.player->error().toStdString();
        // A packaged clip afterwards plays and clears the message.
        scene.player->setSource("/videos/calibrate-posture.mp4");
        EXPECT_TRUE(scene.player->active());
        EXPECT_EQ(scene.player->error(), QString());
    }
}

}  // namespace
}  // namespace trellan::views

int main(int argc, char** argv) {
    // No display needed: the player's rules do not depend on drawing.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
