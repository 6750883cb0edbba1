#include "shell/link_opener.h"
#include "spin_until.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace trellan::shell {
namespace {

// A launcher standing in for xdg-open: `body` after a line that records its arguments.
QString launcher(const QTemporaryDir& dir, const char* name, const QByteArray& body) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.args\"\n" + body + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

class LinkOpenerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "link_opener_test";
        static char* argv[] = {name, nullptr};
        s_app = new QCoreApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete s_app;
        s_app = nullptr;
    }
    QTemporaryDir dir;

private:
    static QCoreApplication* s_app;
};
QCoreApplication* LinkOpenerTest::s_app = nullptr;

// Without a mail program xdg-open ends with 3 ("a required tool could not be found"): only
// its exit status tells the program to show the address instead.
TEST_F(LinkOpenerTest, TheLaunchersOutcomeDecides) {
    struct Case {
        const char* name;
        QByteArray body;  // empty: no launcher at that path
        bool opened;
    };
    const Case cases[] = {
        {"a handler took it", "exit 0", true},   {"no handler for the address", "exit 3", false},
        {"the handler failed", "exit 4", false}, {"the launcher crashed", "kill -SEGV $$", false},
        {"no launcher at all", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            c.body.isEmpty() ? dir.filePath("missing") : launcher(dir, c.name, c.body);
        LinkOpener opener(path, 60'000);
        std::vector<bool> answers;
        opener.open("mailto:support@trellan.app", [&](bool opened) { answers.push_back(opened); });
        ASSERT_TRUE(spinUntil([&] { return !answers.empty(); }));
        EXPECT_EQ(answers, std::vector<bool>{c.opened});
        if (!c.body.isEmpty()) {
            QFile args(path + ".args");
            ASSERT_TRUE(args.open(QIODevice::ReadOnly));
            EXPECT_EQ(args.readAll(), "1\nmailto:support@trellan.app\n")
                << "the address is the one argument";
        }
    }
}

// A launcher that waits for the handler it started (a mail program until it is closed) has
// done its part: the answer comes after the settle time, and its later end changes nothing.
TEST_F(LinkOpenerTest, ALauncherStillRunningAfterTheSettleTimeCountsAsOpened) {
    const QByteArray fifo = dir.filePath("handler-open").toLocal8Bit();
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QString path = launcher(dir, "waits", "read line < '" + fifo + "'; exit 4");
    LinkOpener opener(path, 0);
    std::vector<bool> answers;
    opener.open("https://trellan.app/help", [&](bool opened) { answers.push_back(opened); });
    ASSERT_TRUE(spinUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<bool>{true});
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(path + ".args"); }));
    // The handler closes; the launcher ends, with a failure at that.
    QFile pipe(QString::fromLocal8Bit(fifo));
    ASSERT_TRUE(pipe.open(QIODevice::WriteOnly));
    pipe.write("closed\n");
    pipe.close();
    bool ended = false;
    const QObjectList children = opener.children();
    ASSERT_EQ(children.size(), 1);
    QObject::connect(children.front(), &QObject::destroyed, [&] { ended = true; });
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    EXPECT_EQ(answers, std::vector<bool>{true});
}

}  // namespace
}  // namespace trellan::shell
