/*
 * Checks that the single-instance listener raises showRequested once per complete request line,
 * and that it drops a peer that sends too much before a newline. The peer is dropped once its
 * unfinished line grows past SingleInstance::kMaxRequestBytes. Each case builds a fresh instance
 * in its own temporary folder, connects a QLocalSocket, writes the bytes, then spins the event
 * loop until the peer sees a disconnect or every expected show has arrived.
 */
#include "shell/single_instance.h"
#include "spin_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <functional>

namespace trellan::shell {
namespace {

// A later launch sends one short line. Anything that sends more without ending a line is not
// a launch of ours: it is dropped before its bytes pile up in memory.
TEST(SingleInstance, APeerThatSendsMoreThanARequestWithoutALineIsDropped) {
    int argc = 1;
    char name[] = "single_instance_test";
    char* argv[] = {name, nullptr};
    // QCoreApplication keeps referring to argc and argv, so both must outlive it, which they do as
    // locals of the whole test.
    QCoreApplication app(argc, argv);
    const QByteArray request = "show_main_window\n";
    struct Case {
        const char* name;
        QByteArray sent;
        int shows;
        bool dropped;
    };
    const Case cases[] = {
        {"a newline-free stream", QByteArray(4 << 20, 'x'), 0, true},
        {"the request, then a newline-free stream", request + QByteArray(1 << 20, 'x'), 1, true},
        {"a line longer than any request",
         QByteArray(SingleInstance::kMaxRequestBytes + 1, 'x') + "\n", 0, true},
        {"the request twice", request + request, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        SingleInstance instance(dir.path());
        ASSERT_TRUE(instance.listen());
        int shows = 0;
        QObject::connect(&instance, &SingleInstance::showRequested, [&shows] { ++shows; });
        QLocalSocket peer;
        bool disconnected = false;
        QObject::connect(&peer, &QLocalSocket::disconnected,
                         [&disconnected] { disconnected = true; });
        peer.connectToServer(instance.name());
        ASSERT_TRUE(peer.waitForConnected(10000));
        peer.write(c.sent);
        if (c.dropped) {
            EXPECT_TRUE(spinUntil([&] { return disconnected; }));
        } else {
            // Waiting for bytesToWrite to reach zero as well makes sure both requests actually
            // left the socket before the check that no disconnect happened.
            EXPECT_TRUE(spinUntil([&] { return shows == c.shows && peer.bytesToWrite() == 0; }));
            EXPECT_FALSE(disconnected);
        }
        EXPECT_EQ(shows, c.shows);
    }
}

}  // namespace
}  // namespace trellan::shell
