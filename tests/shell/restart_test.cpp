/*
 * Tests the helpers for starting the program again. argumentsOf keeps every argument after the
 * program name, including Qt's own options and UTF-8 text. startRelaunch starts a given program
 * with its arguments, or returns false with an error naming that program. RestartRequest ends a
 * running event loop only after the slot that asked has returned. The started programs are small
 * shell scripts in a temporary folder, which write what they received into a file the test polls
 * for.
 */
#include "shell/restart.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <array>

namespace trellan::shell {
namespace {

TEST(Restart, KeepsEveryArgumentAfterTheProgramName) {
    // Qt's own options (-platform) are among them: Qt takes them out of argv later.
    const std::array<const char*, 5> argv{"trellan", "--camera=file:/tmp/a b.mp4", "-platform",
                                          "xcb", "caf\xc3\xa9"};
    const QStringList args = argumentsOf(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(args, (QStringList{"--camera=file:/tmp/a b.mp4", "-platform", "xcb",
                                 QString::fromUtf8("caf\xc3\xa9")}));
    // With argc of 1 only the program name is there, so the list is empty.
    EXPECT_TRUE(argumentsOf(1, argv.data()).isEmpty());
}

// Polls for a file written by a started program; a guard against hanging, not a timing claim.
bool appears(const QString& path) {
    // 400 tries of 25 ms each cap the wait at about 10 seconds.
    for (int i = 0; i < 400; ++i) {
        QFile f(path);
        if (f.exists() && f.size() > 0) return true;
        QThread::msleep(25);
    }
    return false;
}

TEST(Restart, StartsTheProgramWithItsArguments) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath("program");
    const QString out = dir.filePath("out");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes to a temporary file and then renames it to "out". This way appears()
        // never sees a file that is only half written.
        f.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
            "mv \"$0.tmp\" \"$(dirname \"$0\")/out\"\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString error;
    ASSERT_TRUE(startRelaunch({script, {"--camera", "file:/a b", "x"}}, &error))
        << error.toStdString();
    ASSERT_TRUE(appears(out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("--camera\nfile:/a b\nx\n"));
}

TEST(Restart, SaysWhyTheProgramCannotStart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath("not-executable");
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    struct Case {
        const char* name;
        QString program;
    };
    // Each failing case is a missing file, a file without the execute bit, or a folder. Every
    // error must contain the path it was given.
    for (const Case& c : {Case{"missing", dir.filePath("gone")}, Case{"not executable", plain},
                          Case{"a folder", dir.path()}}) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(startRelaunch({c.program, {}}, &error));
        EXPECT_TRUE(error.contains(c.program)) << error.toStdString();
    }
}

TEST(Restart, TheRequestEndsTheEventLoopAfterTheCallerReturns) {
    int argc = 1;
    char name[] = "shell_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    RestartRequest request;
    EXPECT_FALSE(request.requested());
    bool returned = false;
    // restartApp is called from inside a running slot. returned being set afterwards shows that
    // the call returns to the caller instead of ending the process there.
    QTimer::singleShot(0, &app, [&] {
        request.restartApp();
        returned = true;
    });
    // A loop that did not end would hang here; the guard ends it with a failure instead.
    bool guard = false;
    QTimer::singleShot(10000, &app, [&] {
        guard = true;
        app.quit();
    });
    app.exec();
    // The loop must have ended through the restart request, not through the 10-second guard.
    EXPECT_FALSE(guard);
    EXPECT_TRUE(returned);
    EXPECT_TRUE(request.requested());
}

}  // namespace
}  // namespace trellan::shell
