#pragma once
// The settings screen's state for QML: the live settings as the screen shows them, the page
// shown, and the intents its controls send. Every rule is in settings_rules.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

#include "monitor/monitor_command.h"
#include "store/settings.h"
#include "views/rules/settings_rules.h"

namespace trellan::views {

// A preset's figure as its tile shows it.
struct TileView {
    Q_GADGET
    QML_VALUE_TYPE(tileView)
    Q_PROPERTY(QString value MEMBER value)
    Q_PROPERTY(QString caption MEMBER caption)
public:
    QString value;
    QString caption;
    bool operator==(const TileView&) const = default;
};

// A custom style's slider: its range, the knob's place and the texts around it.
struct SliderView {
    Q_GADGET
    QML_VALUE_TYPE(sliderView)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString valueText MEMBER valueText)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(double from MEMBER from)
    Q_PROPERTY(double to MEMBER to)
    Q_PROPERTY(double step MEMBER step)
    Q_PROPERTY(double knob MEMBER knob)
public:
    QString name;
    QString valueText;
    QString description;
    double from = 0;
    double to = 1;
    double step = 1;
    double knob = 0;
    bool operator==(const SliderView&) const = default;
};

struct TileViewList {
    Q_GADGET
    QML_FOREIGN(QList<trellan::views::TileView>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(trellan::views::TileView)
};
struct SliderViewList {
    Q_GADGET
    QML_FOREIGN(QList<trellan::views::SliderView>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(trellan::views::SliderView)
};

class SettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program makes the one settings model")

    Q_PROPERTY(Section section READ section NOTIFY sectionChanged)
    Q_PROPERTY(QStringList styleLabels READ styleLabels CONSTANT)
    Q_PROPERTY(int styleIndex READ styleIndex NOTIFY changed)
    Q_PROPERTY(QString styleBold READ styleBold NOTIFY changed)
    Q_PROPERTY(QString styleRest READ styleRest NOTIFY changed)
    Q_PROPERTY(bool custom READ custom NOTIFY changed)
    // The presets' three figures.
    Q_PROPERTY(QList<trellan::views::TileView> tiles READ tiles NOTIFY changed)
    // The custom style's three sliders.
    Q_PROPERTY(QList<trellan::views::SliderView> sliders READ sliders NOTIFY changed)
    Q_PROPERTY(bool doNotDisturb READ doNotDisturbOn NOTIFY changed)
    Q_PROPERTY(QString doNotDisturbLine READ doNotDisturbLine NOTIFY changed)
    // The coaching reminders and how nudges are delivered.
    Q_PROPERTY(QStringList breakLabels READ breakLabels CONSTANT)
    Q_PROPERTY(int breakIndex READ breakIndex NOTIFY changed)
    Q_PROPERTY(QString breakLine READ breakLine NOTIFY changed)
    Q_PROPERTY(QString eyeBreakName READ eyeBreakName CONSTANT)
    Q_PROPERTY(QString eyeBreakLine READ eyeBreakLine CONSTANT)
    Q_PROPERTY(bool eyeBreak READ eyeBreak NOTIFY changed)
    Q_PROPERTY(QString blinkName READ blinkName CONSTANT)
    Q_PROPERTY(QString blinkLine READ blinkLine CONSTANT)
    Q_PROPERTY(bool blinkReminders READ blinkReminders NOTIFY changed)
    Q_PROPERTY(QStringList deliveryLabels READ deliveryLabels CONSTANT)
    Q_PROPERTY(int deliveryIndex READ deliveryIndex NOTIFY changed)
    Q_PROPERTY(QString deliveryLine READ deliveryLine NOTIFY changed)
    Q_PROPERTY(QString updateLine READ updateLine NOTIFY changed)
    Q_PROPERTY(bool updateWarning READ updateWarning NOTIFY changed)
    Q_PROPERTY(bool updateHasButton READ updateHasButton NOTIFY changed)
    Q_PROPERTY(QString updateButton READ updateButton NOTIFY changed)
    Q_PROPERTY(bool updateButtonEnabled READ updateButtonEnabled NOTIFY changed)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    // A link that could not be opened: what the screen says, and the address to copy ("" when
    // every link opened).
    Q_PROPERTY(QString linkFallbackLine READ linkFallbackLine NOTIFY linkFallbackChanged)
    Q_PROPERTY(QString linkFallbackAddress READ linkFallbackAddress NOTIFY linkFallbackChanged)

public:
    // The pages of the screen's sidebar.
    enum Section { General, MyApp, Camera };
    Q_ENUM(Section)

    using Send = std::function<void(MonitorCommand)>;
    // Opens an address outside the program and calls back, on this thread, whether a handler
    // took it.
    using OpenUrl = std::function<void(const QString&, std::function<void(bool opened)>)>;
    struct Links {
        QString privacy;
        QString terms;
        QString support;  // a mailto: address
    };
    using Clock = std::function<std::int64_t()>;  // wall clock, epoch ms

    SettingsModel(Send send, OpenUrl openUrl, Links links, QString version, Clock clock,
                  QObject* parent = nullptr);

    // GUI thread: the live settings of the newest snapshot.
    void setSettings(const Settings& settings);
    void setUpdateHooks(const UpdateHooks& hooks);

    Section section() const { return m_section; }
    QStringList styleLabels() const;
    int styleIndex() const;
    QString styleBold() const;
    QString styleRest() const;
    bool custom() const { return m_settings.coachingStyle == CoachingStyle::Custom; }
    QList<TileView> tiles() const;
    QList<SliderView> sliders() const;
    bool doNotDisturbOn() const { return m_dnd.on; }
    QString doNotDisturbLine() const;
    QStringList breakLabels() const;
    int breakIndex() const { return movementBreaks(m_settings).index; }
    QString breakLine() const;
    QString eyeBreakName() const;
    QString eyeBreakLine() const;
    bool eyeBreak() const { return m_settings.eyeBreakEnabled; }
    QString blinkName() const;
    QString blinkLine() const;
    bool blinkReminders() const { return m_settings.eyeStrainEnabled; }
    QStringList deliveryLabels() const;
    int deliveryIndex() const { return nudgeDelivery(m_settings).index; }
    QString deliveryLine() const;
    QString updateLine() const;
    bool updateWarning() const { return m_update.warning; }
    bool updateHasButton() const { return m_update.hasButton; }
    QString updateButton() const;
    bool updateButtonEnabled() const { return m_update.buttonEnabled; }
    QString version() const { return m_version; }
    QString versionLine() const;
    QString linkFallbackLine() const { return m_linkFallback.line; }
    QString linkFallbackAddress() const { return m_linkFallback.address; }

    // The screen opens on "General" every time.
    Q_INVOKABLE void opened();
    Q_INVOKABLE void showSection(trellan::views::SettingsModel::Section section);
    Q_INVOKABLE void chooseStyle(int index);
    // `slider` indexes `sliders`; called on every movement.
    Q_INVOKABLE void moveSlider(int slider, double value);
    Q_INVOKABLE void setDoNotDisturb(bool on);
    // `index` into breakLabels.
    Q_INVOKABLE void chooseBreak(int index);
    Q_INVOKABLE void setEyeBreak(bool on);
    Q_INVOKABLE void setBlinkReminders(bool on);
    // `index` into deliveryLabels.
    Q_INVOKABLE void chooseDelivery(int index);
    // "privacy", "terms" or "support"; failures are ignored.
    Q_INVOKABLE void openLink(const QString& which);
    Q_INVOKABLE void runUpdateAction();
    // Puts the address of a link that could not be opened on the clipboard.
    Q_INVOKABLE void copyLinkAddress();

signals:
    void changed();
    void sectionChanged();
    // The update button was pressed (the update service answers it).
    void updateActionRequested();
    void linkFallbackChanged();

private:
    void refresh();
    void setLinkFallback(QString line, QString address);

    Send m_send;
    OpenUrl m_openUrl;
    Links m_links;
    QString m_version;
    Clock m_clock;
    Settings m_settings;
    bool m_haveSettings = false;
    DoNotDisturb m_dnd;
    UpdateHooks m_hooks;
    UpdateRow m_update;
    struct {
        QString line;
        QString address;
    } m_linkFallback;
    Section m_section = General;
    // Flips the do-not-disturb line when a mute with an end runs out while the screen shows.
    QTimer m_muteEnds;
};

}  // namespace trellan::views
