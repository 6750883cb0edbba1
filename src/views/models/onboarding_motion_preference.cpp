#include "views/models/onboarding_motion_preference.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <string>

#include "views/rules/onboarding_reduced_motion.h"

namespace trellan::views {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");

// Read wraps the value in one more variant than ReadOne; both are unwrapped to the bottom.
QVariant unwrapped(QVariant value) {
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

MotionPreference::MotionPreference(std::optional<QString> override, const QDBusConnection& bus,
                                   QObject* parent)
    : QObject(parent), m_override(std::move(override)), m_bus(bus) {
    apply();
    if (!m_bus.isConnected()) return;
    // The slot is found by its text, which names QDBusVariant: unless the type is known to the
    // meta-type system by then, the connection silently fails and no change is ever seen.
    qRegisterMetaType<QDBusVariant>();
    if (!m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                       SLOT(settingChanged(QString, QString, QDBusVariant)))) {
        qWarning("motion: cannot follow the desktop's animation setting");
    }
    // ReadOne since version 2 of the interface; older portals have only Read.
    ask(QStringLiteral("ReadOne"));
}

void MotionPreference::ask(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << kNamespace << kKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *w;
                if (reply.isError() && method == QStringLiteral("ReadOne") &&
                    reply.error().type() == QDBusError::UnknownMethod) {
                    ask(QStringLiteral("Read"));
                    return;
                }
                // Any other error (no portal, no such setting): the desktop says nothing.
                if (!reply.isError()) desktopSaid(reply.value().variant());
                emit desktopAsked();
            });
}

void MotionPreference::settingChanged(const QString& space, const QString& key,
                                      const QDBusVariant& value) {
    if (space == kNamespace && key == kKey) desktopSaid(value.variant());
}

void MotionPreference::desktopSaid(const QVariant& value) {
    const QVariant inner = unwrapped(value);
    // A value of another type is no answer.
    if (inner.metaType() != QMetaType::fromType<bool>()) return;
    m_desktopAnimations = inner.toBool();
    apply();
}

void MotionPreference::apply() {
    std::string overrideText;
    MotionSources sources;
    if (m_override) {
        overrideText = m_override->toStdString();
        sources.override = overrideText;
    }
    sources.desktopAnimations = m_desktopAnimations;
    const bool reduced = motionFrom(sources) == Motion::Reduced;
    if (reduced == m_reduced) return;
    m_reduced = reduced;
    emit reducedChanged();
}

}  // namespace trellan::views
