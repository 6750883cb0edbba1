// fake_logind: stands in for logind on a private system bus, so the tests can lock, unlock,
// suspend and wake a session that does not exist. It owns org.freedesktop.login1, answers
// GetSession / GetSessionByPID with its one session, and exports that session's LockedHint.
//
// Commands come one per line on stdin; each is answered on stdout with "done COMMAND" once
// its signal is on the bus:
//   lock | unlock               the session's Lock / Unlock signals
//   locked-hint true|false      LockedHint changes, told by PropertiesChanged
//   sleep | wake                the manager's PrepareForSleep(true / false)
// Calls from clients are logged on stdout as "call METHOD ARGUMENT". "ready" comes first,
// once the name is owned. End of input ends the program.

#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSocketNotifier>
#include <QVariantMap>
#include <cstdio>

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

void say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class Session : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(bool LockedHint READ lockedHint)

public:
    Session(QString id, QString path) : m_id(std::move(id)), m_path(std::move(path)) {}

    QString id() const { return m_id; }
    QString path() const { return m_path; }
    bool lockedHint() const { return m_lockedHint; }

    void setLockedHint(bool locked, QDBusConnection& bus) {
        m_lockedHint = locked;
        QDBusMessage changed =
            QDBusMessage::createSignal(m_path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        changed << kSessionInterface << QVariantMap{{QStringLiteral("LockedHint"), locked}}
                << QStringList();
        bus.send(changed);
    }

signals:
    void Lock();
    void Unlock();

private:
    QString m_id;
    QString m_path;
    bool m_lockedHint = false;
};

class Manager : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    explicit Manager(const Session& session) : m_session(session) {}

public slots:
    QDBusObjectPath GetSession(const QString& id) {
        say(QStringLiteral("call GetSession %1").arg(id));
        // Logind's own answer to a session it does not know.
        if (id != m_session.id()) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                           QStringLiteral("No session '%1' known").arg(id));
            return {};
        }
        return QDBusObjectPath(m_session.path());
    }

    QDBusObjectPath GetSessionByPID(uint pid) {
        say(QStringLiteral("call GetSessionByPID %1").arg(pid));
        return QDBusObjectPath(m_session.path());
    }

signals:
    void PrepareForSleep(bool start);

private:
    const Session& m_session;
};

// Reads command lines from stdin as they come, without blocking the bus.
class Commands : public QObject {
    Q_OBJECT

public:
    Commands(Session& session, Manager& manager, QDBusConnection bus)
        : m_session(session), m_manager(manager), m_bus(std::move(bus)) {
        connect(&m_notifier, &QSocketNotifier::activated, this, &Commands::readInput);
    }

private:
    void readInput() {
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            m_notifier.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(chunk, got);
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (!line.isEmpty()) run(line);
        }
    }

    void run(const QString& line) {
        if (line == QLatin1String("lock")) {
            emit m_session.Lock();
        } else if (line == QLatin1String("unlock")) {
            emit m_session.Unlock();
        } else if (line == QLatin1String("locked-hint true")) {
            m_session.setLockedHint(true, m_bus);
        } else if (line == QLatin1String("locked-hint false")) {
            m_session.setLockedHint(false, m_bus);
        } else if (line == QLatin1String("sleep")) {
            emit m_manager.PrepareForSleep(true);
        } else if (line == QLatin1String("wake")) {
            emit m_manager.PrepareForSleep(false);
        } else {
            say(QStringLiteral("unknown %1").arg(line));
            return;
        }
        // Queued messages leave in order; flushing makes "done" mean "on the bus".
        m_bus.interface()->call(QStringLiteral("GetId"));
        say(QStringLiteral("done %1").arg(line));
    }

    Session& m_session;
    Manager& m_manager;
    QDBusConnection m_bus;
    QSocketNotifier m_notifier{STDIN_FILENO, QSocketNotifier::Read};
    QByteArray m_pending;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--session-id"));
    const QString id = at >= 0 && at + 1 < args.size() ? args[at + 1] : QStringLiteral("c1");

    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "fake_logind: no system bus at DBUS_SYSTEM_BUS_ADDRESS: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    Session session(id, QStringLiteral("/org/freedesktop/login1/session/%1").arg(id));
    Manager manager(session);
    const bool exported =
        bus.registerObject(kManagerPath, &manager,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
        bus.registerObject(
            session.path(), &session,
            QDBusConnection::ExportAllSignals | QDBusConnection::ExportAllProperties);
    if (!exported || !bus.registerService(kService)) {
        std::fprintf(stderr, "fake_logind: cannot own %s: %s\n", qPrintable(kService),
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    Commands commands(session, manager, bus);
    say(QStringLiteral("ready"));
    return app.exec();
}

#include "fake_logind.moc"
