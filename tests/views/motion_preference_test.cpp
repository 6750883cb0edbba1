// The desktop's reduced-motion wish over a real, private session bus with a stand-in for the
// XDG desktop portal: the answer of ReadOne, or of Read on an older portal, the setting's
// changes, and no portal or no bus at all. Waits are on D-Bus replies and signals only.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "views/models/onboarding_motion_preference.h"

namespace trellan::views {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
// A reply or a signal comes within this; only a broken bus takes longer.
constexpr int kBusTimeoutMs = 10000;

// Version 2 of the portal's Settings: ReadOne gives the value itself.
class NewPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariant value;
public slots:
    QDBusVariant ReadOne(const QString& space, const QString& key) {
        if (space == "org.gnome.desktop.interface" && key == "enable-animations") {
            return QDBusVariant(value);
        }
        return QDBusVariant(QVariant(QStringLiteral("no such setting")));
    }
};

// Version 1: only Read, whose value is wrapped in one more variant.
class OldPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QVariant value;
public slots:
    QDBusVariant Read(const QString&, const QString&) {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
    }
};

// A session bus of the test's own, ended with the test.
class PrivateBus {
public:
    PrivateBus() {
        m_daemon.start("dbus-daemon", {"--config-file=/usr/share/dbus-1/session.conf", "--nofork",
                                       "--print-address=1"});
        if (!m_daemon.waitForStarted(kBusTimeoutMs) || !m_daemon.waitForReadyRead(kBusTimeoutMs))
            return;
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        m_daemon.terminate();
        m_daemon.waitForFinished(kBusTimeoutMs);
    }
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address, name);
    }
    QString address;

private:
    QProcess m_daemon;
};

class MotionPreferenceTest : public ::testing::Test {
protected:
    void TearDown() override {
        QDBusConnection::disconnectFromBus("portal");
        QDBusConnection::disconnectFromBus("client");
    }
    // Puts `portal` on the bus as the desktop portal.
    void serve(QObject* portal) {
        QDBusConnection side = bus.connect("portal");
        ASSERT_TRUE(side.isConnected());
        ASSERT_TRUE(side.registerObject(kPath, portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(side.registerService(kService));
    }
    std::unique_ptr<MotionPreference> ask(std::optional<QString> override) {
        auto preference = std::make_unique<MotionPreference>(override, bus.connect("client"));
        QSignalSpy asked(preference.get(), &MotionPreference::desktopAsked);
        EXPECT_TRUE(asked.wait(kBusTimeoutMs)) << "the portal query ends";
        return preference;
    }
    void changeSetting(const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
        signal << QStringLiteral("org.gnome.desktop.interface") << key
               << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(bus.connect("portal").send(signal));
    }

    PrivateBus bus;
};

TEST_F(MotionPreferenceTest, FollowsWhatThePortalAnswers) {
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon runs";
    struct Case {
        const char* name;
        int portal;  // 0: none, 1: ReadOne, 2: only Read
        QVariant animations;
        std::optional<QString> override;
        bool reduced;
    };
    const Case cases[] = {
        {"animations off", 1, false, std::nullopt, true},
        {"animations on", 1, true, std::nullopt, false},
        {"an older portal with only Read, animations off", 2, false, std::nullopt, true},
        {"a value that is not a flag", 1, QStringLiteral("off"), std::nullopt, false},
        {"no portal on the bus", 0, {}, std::nullopt, false},
        {"no portal, the override asks for reduced motion", 0, {}, QStringLiteral("1"), true},
        {"the override's 0 beats animations off", 1, false, QStringLiteral("0"), false},
        {"the override's 1 beats animations on", 2, true, QStringLiteral("1"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewPortal fresh;
        OldPortal old;
        fresh.value = old.value = c.animations;
        if (c.portal == 1) serve(&fresh);
        if (c.portal == 2) serve(&old);
        auto preference = ask(c.override);
        EXPECT_EQ(preference->reduced(), c.reduced);
        preference.reset();
        QDBusConnection::disconnectFromBus("portal");
        QDBusConnection::disconnectFromBus("client");
    }
}

// The desktop's switch flipped while the program runs: the flow follows; other settings and
// values that are not flags change nothing.
TEST_F(MotionPreferenceTest, FollowsTheSettingAsItChanges) {
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon runs";
    NewPortal portal;
    portal.value = true;
    serve(&portal);
    auto preference = ask(std::nullopt);
    ASSERT_FALSE(preference->reduced());
    QSignalSpy changed(preference.get(), &MotionPreference::reducedChanged);
    // The watch's match rule can reach a busy bus after the first signals: the flip is sent
    // again until it is seen; sending it again changes nothing once it was.
    const auto flip = [&](bool animations, qsizetype seen) {
        for (int i = 0; i < 10 && changed.count() == seen; ++i) {
            changeSetting("enable-animations", animations);
            changed.wait(kBusTimeoutMs / 5);
        }
    };
    changeSetting("gtk-theme", false);
    changeSetting("enable-animations", QStringLiteral("no"));
    flip(false, 0);
    ASSERT_EQ(changed.count(), 1) << "only the flag itself counts";
    EXPECT_TRUE(preference->reduced());
    flip(true, 1);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_FALSE(preference->reduced());
}

// No session bus at all (a bare machine): the override alone decides, at once.
TEST(MotionPreference, WithoutABusTheOverrideAloneDecides) {
    const QDBusConnection none = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/trellan-bus"), QStringLiteral("none"));
    ASSERT_FALSE(none.isConnected());
    EXPECT_FALSE(MotionPreference(std::nullopt, none).reduced());
    EXPECT_TRUE(MotionPreference(QStringLiteral("1"), none).reduced());
    QDBusConnection::disconnectFromBus("none");
}

}  // namespace
}  // namespace trellan::views

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "motion_preference_test.moc"
