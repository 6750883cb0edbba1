#pragma once
// The desktop's wish for reduced motion, kept up to date: reads enable-animations from the
// XDG desktop portal's Settings interface on the session bus once, then follows its
// SettingChanged signal. Without a session bus, a portal or the setting it stays at what the
// override alone says (full motion when unset); nothing waits on the bus.

#include <QtQml/qqmlregistration.h>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <optional>

namespace trellan::views {

class MotionPreference : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program makes the one motion preference")
    Q_PROPERTY(bool reduced READ reduced NOTIFY reducedChanged)

public:
    // `override` is TRELLAN_REDUCED_MOTION's value, when set. The portal is asked on `bus` at
    // once; the answer comes later.
    MotionPreference(std::optional<QString> override, const QDBusConnection& bus,
                     QObject* parent = nullptr);

    bool reduced() const { return m_reduced; }

signals:
    void reducedChanged();
    // The portal was asked and has answered, or failed to: `reduced` is final until the
    // desktop's setting changes.
    void desktopAsked();

private slots:
    void settingChanged(const QString& space, const QString& key, const QDBusVariant& value);

private:
    void ask(const QString& method);
    void desktopSaid(const QVariant& value);
    void apply();

    std::optional<QString> m_override;
    std::optional<bool> m_desktopAnimations;
    QDBusConnection m_bus;
    bool m_reduced = false;
};

}  // namespace trellan::views
