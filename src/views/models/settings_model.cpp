/*
 * Turns the live settings and update hooks into the texts, indices and lists the settings screen
 * binds to, and turns its controls into ChangeSettings commands handed to the send callback. New
 * settings arrive through setSettings and new update hooks through setUpdateHooks, and both end in
 * refresh, which recomputes the do-not-disturb and update rows and emits changed. Most getters
 * recompute from m_settings on each read through the settings_rules functions. No intent edits
 * m_settings itself, so the screen only moves once a newer snapshot comes back through
 * setSettings.
 */
#include "views/models/settings_model.h"

#include "views/models/qt_text.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <limits>

namespace trellan::views {

// m_update starts from default hooks, and the closing refresh computes the first rows from a
// default Settings while m_haveSettings is still false.
SettingsModel::SettingsModel(Send send, OpenUrl openUrl, Links links, QString version, Clock clock,
                             QObject* parent)
    : QObject(parent),
      m_send(std::move(send)),
      m_openUrl(std::move(openUrl)),
      m_links(std::move(links)),
      m_version(std::move(version)),
      m_clock(std::move(clock)),
      m_update(updateRow({})) {
    // One-shot timer whose timeout runs refresh again, so the do-not-disturb row is re-read right
    // after a mute ends.
    m_muteEnds.setSingleShot(true);
    connect(&m_muteEnds, &QTimer::timeout, this, &SettingsModel::refresh);
    refresh();
}

void SettingsModel::setSettings(const Settings& settings) {
    // The first call always applies, even when it equals the default Settings, so m_haveSettings
    // gets set. After that, an identical snapshot emits nothing.
    if (m_haveSettings && settings == m_settings) return;
    m_settings = settings;
    m_haveSettings = true;
    refresh();
}

// There is no equality check here: every call refreshes and emits changed.
void SettingsModel::setUpdateHooks(const UpdateHooks& hooks) {
    m_hooks = hooks;
    refresh();
}

void SettingsModel::refresh() {
    // The clock is read once, so the do-not-disturb row and the timer below agree on the same
    // instant.
    const std::int64_t now = m_clock();
    m_dnd = doNotDisturb(m_settings, now);
    m_update = updateRow(m_hooks);
    // Any earlier timer is dropped first. It is restarted only while a mute with an end is still
    // on.
    m_muteEnds.stop();
    if (m_dnd.on && m_settings.muteUntil) {
        // A timer only for ends within a day; a longer mute is re-checked on the next change.
        const double left = *m_settings.muteUntil - static_cast<double>(now);
        // For example, muteUntil 90'500.4 ms after now gives a timer of 90'501 ms, so refresh runs
        // just after the end. A mute already past gives no timer. A day in milliseconds also fits
        // in an int.
        if (left > 0 && left < 86'400'000.0) m_muteEnds.start(static_cast<int>(std::ceil(left)));
    }
    emit changed();
}

QStringList SettingsModel::styleLabels() const {
    QStringList labels;
    for (const StyleOption& o : coachingStyleOptions) labels << qtText(o.label);
    return labels;
}

// Falls back to the first option when the current style matches none.
int SettingsModel::styleIndex() const {
    for (std::size_t i = 0; i < coachingStyleOptions.size(); ++i)
        if (coachingStyleOptions[i].style == m_settings.coachingStyle) return static_cast<int>(i);
    return 0;
}

QString SettingsModel::styleBold() const {
    return QString::fromStdString(styleDescription(m_settings.coachingStyle).bold);
}

QString SettingsModel::styleRest() const {
    return QString::fromStdString(styleDescription(m_settings.coachingStyle).rest);
}

QList<TileView> SettingsModel::tiles() const {
    QList<TileView> list;
    for (const Tile& t : presetTiles(m_settings))
        list.push_back({QString::fromStdString(t.value), qtText(t.caption)});
    return list;
}

QList<SliderView> SettingsModel::sliders() const {
    QList<SliderView> list;
    for (const SliderSpec& s : customSliders) {
        // The stored value is read once and feeds both the value text and the knob position, which
        // sliderKnobValue may map differently.
        const double stored = sliderStoredValue(m_settings, s.field);
        list.push_back({qtText(s.name), QString::fromStdString(sliderValueText(s.field, stored)),
                        qtText(s.description), s.from, s.to, s.step,
                        sliderKnobValue(s.field, stored)});
    }
    return list;
}

QString SettingsModel::doNotDisturbLine() const {
    return qtText(m_dnd.line);
}

QString SettingsModel::updateLine() const {
    return QString::fromStdString(m_update.line);
}

QString SettingsModel::updateButton() const {
    return QString::fromStdString(m_update.button);
}

QString SettingsModel::versionLine() const {
    return qtText(kVersionLine);
}

void SettingsModel::opened() {
    // Clears a fallback left over from an earlier visit. showSection then signals only if the page
    // was not already General.
    setLinkFallback({}, {});
    showSection(General);
}

void SettingsModel::showSection(Section section) {
    // QML can pass any integer, so only the three known pages are accepted.
    if (section != General && section != MyApp && section != Camera) return;
    if (section == m_section) return;
    m_section = section;
    emit sectionChanged();
}

void SettingsModel::chooseStyle(int index) {
    // An out-of-range index sends nothing.
    if (index < 0 || index >= static_cast<int>(coachingStyleOptions.size())) return;
    const CoachingStyle style = coachingStyleOptions[static_cast<std::size_t>(index)].style;
    m_send(command::ChangeSettings{coachingStylePatch(style)});
}

void SettingsModel::moveSlider(int slider, double value) {
    if (slider < 0 || slider >= static_cast<int>(customSliders.size())) return;
    const SliderField field = customSliders[static_cast<std::size_t>(slider)].field;
    SettingsPatch patch = sliderPatch(field, value);
    // Moving any slider also switches the style to Custom in the same patch.
    patch.coachingStyle = CoachingStyle::Custom;
    m_send(command::ChangeSettings{patch});
}

void SettingsModel::setDoNotDisturb(bool on) {
    m_send(command::ChangeSettings{doNotDisturbPatch(on)});
}

QStringList SettingsModel::breakLabels() const {
    QStringList labels;
    for (std::string_view l : kBreakLabels) labels << qtText(l);
    return labels;
}

QString SettingsModel::breakLine() const {
    return QString::fromStdString(movementBreaks(m_settings).line);
}

QString SettingsModel::eyeBreakName() const {
    return qtText(reminderRow(m_settings, Reminder::EyeBreak).name);
}

QString SettingsModel::eyeBreakLine() const {
    return qtText(reminderRow(m_settings, Reminder::EyeBreak).line);
}

QString SettingsModel::blinkName() const {
    return qtText(reminderRow(m_settings, Reminder::Blink).name);
}

QString SettingsModel::blinkLine() const {
    return qtText(reminderRow(m_settings, Reminder::Blink).line);
}

QStringList SettingsModel::deliveryLabels() const {
    QStringList labels;
    for (std::string_view l : kDeliveryLabels) labels << qtText(l);
    return labels;
}

QString SettingsModel::deliveryLine() const {
    return qtText(nudgeDelivery(m_settings).line);
}

void SettingsModel::chooseBreak(int index) {
    // Nothing is sent when movementBreakPatch yields no patch for the index.
    if (const auto patch = movementBreakPatch(index)) m_send(command::ChangeSettings{*patch});
}

void SettingsModel::setEyeBreak(bool on) {
    m_send(command::ChangeSettings{reminderPatch(Reminder::EyeBreak, on)});
}

void SettingsModel::setBlinkReminders(bool on) {
    m_send(command::ChangeSettings{reminderPatch(Reminder::Blink, on)});
}

void SettingsModel::chooseDelivery(int index) {
    if (const auto patch = deliveryPatch(index)) m_send(command::ChangeSettings{*patch});
}

void SettingsModel::openLink(const QString& which) {
    QString url;
    if (which == QLatin1String("privacy")) url = m_links.privacy;
    if (which == QLatin1String("terms")) url = m_links.terms;
    if (which == QLatin1String("support")) url = m_links.support;
    // A name other than the three leaves url empty, and a URL that fails isPermittedUrl is dropped
    // too.
    if (url.isEmpty() || !isPermittedUrl(url.toStdString())) return;
    // The old fallback is cleared before each attempt, so only the latest failure shows.
    setLinkFallback({}, {});
    if (!m_openUrl) return;
    // The callback takes url by value. Only a failed open sets a fallback, and only when
    // linkFallback has one for that address.
    m_openUrl(url, [this, url](bool opened) {
        if (opened) return;
        if (const auto fallback = linkFallback(url.toStdString())) {
            setLinkFallback(QString::fromStdString(fallback->line),
                            QString::fromStdString(fallback->copyText));
        }
    });
}

void SettingsModel::setLinkFallback(QString line, QString address) {
    // Unchanged text emits no linkFallbackChanged.
    if (line == m_linkFallback.line && address == m_linkFallback.address) return;
    m_linkFallback = {std::move(line), std::move(address)};
    emit linkFallbackChanged();
}

void SettingsModel::copyLinkAddress() {
    // Only a program with a display has a clipboard.
    if (m_linkFallback.address.isEmpty() || !qobject_cast<QGuiApplication*>(qApp)) return;
    // The clipboard may be null, and then nothing is copied.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_linkFallback.address);
}

void SettingsModel::runUpdateAction() {
    // Emits only while the button is shown and enabled. connectUpdateScreens routes the signal to
    // UpdateModel::runUpdateAction.
    if (m_update.hasButton && m_update.buttonEnabled) emit updateActionRequested();
}

}  // namespace trellan::views
