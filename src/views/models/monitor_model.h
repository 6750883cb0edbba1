#pragma once
// The monitor as the screens see it: a QObject on the GUI thread that holds the latest
// snapshot and tells QML what to show through properties that notify only on a real change.
// Its invokables only send commands; every rule lives in the monitor and in
// main_screen_rules.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

#include "monitor/camera/frame_slot.h"
#include "monitor/monitor_command.h"
#include "monitor/monitor_snapshot.h"
#include "views/rules/main_screen_rules.h"

namespace trellan::views {

class MonitorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program makes the one monitor model")

    // Layers of the main window.
    Q_PROPERTY(bool showScorePanel READ showScorePanel NOTIFY changed)
    Q_PROPERTY(bool showWarmingUp READ showWarmingUp NOTIFY changed)
    Q_PROPERTY(bool showLoading READ showLoading NOTIFY changed)
    Q_PROPERTY(QString veil READ veil NOTIFY changed)  // "", "Stepped away", "Pause", ...
    Q_PROPERTY(bool showControlBar READ showControlBar NOTIFY changed)
    Q_PROPERTY(bool showReconnecting READ showReconnecting NOTIFY changed)
    Q_PROPERTY(bool showUpdateBanner READ showUpdateBanner NOTIFY changed)
    Q_PROPERTY(bool showCenterMessage READ showCenterMessage NOTIFY changed)
    Q_PROPERTY(QString centerMessage READ centerMessage NOTIFY changed)
    Q_PROPERTY(bool showConfirmation READ showConfirmation NOTIFY changed)
    Q_PROPERTY(bool showError READ showError NOTIFY changed)
    Q_PROPERTY(bool modelError READ modelError NOTIFY changed)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY changed)
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY changed)
    Q_PROPERTY(QString errorSettingsButton READ errorSettingsButton NOTIFY changed)
    Q_PROPERTY(bool errorOffersCameras READ errorOffersCameras NOTIFY changed)
    // The store could not be opened: its own error screen, until the user goes on.
    Q_PROPERTY(bool showStoreError READ showStoreError NOTIFY changed)
    Q_PROPERTY(QString storeErrorTitle READ storeErrorTitle NOTIFY changed)
    Q_PROPERTY(QString storeErrorDetail READ storeErrorDetail NOTIFY changed)
    Q_PROPERTY(QString storeErrorButton READ storeErrorButton NOTIFY changed)
    Q_PROPERTY(bool showCalibration READ showCalibration NOTIFY changed)
    Q_PROPERTY(bool showBaselinePrompt READ showBaselinePrompt NOTIFY changed)
    // The full-window page over the camera screen: "", "calibration".
    Q_PROPERTY(PageShown page READ page NOTIFY changed)
    Q_PROPERTY(bool showPage READ showPage NOTIFY changed)
    // The "Today" card.
    Q_PROPERTY(int displayScore READ displayScore NOTIFY changed)
    Q_PROPERTY(bool headOk READ headOk NOTIFY changed)
    Q_PROPERTY(bool shouldersOk READ shouldersOk NOTIFY changed)
    Q_PROPERTY(bool screenOk READ screenOk NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    // The card as a screen reader hears it.
    Q_PROPERTY(QString scoreAnnouncement READ scoreAnnouncement NOTIFY changed)
    // The calibration overlay.
    Q_PROPERTY(Phase calibrationPhase READ calibrationPhase NOTIFY changed)
    Q_PROPERTY(int calibrationCount READ calibrationCount NOTIFY changed)
    Q_PROPERTY(QStringList calibrationTips READ calibrationTips NOTIFY changed)
    Q_PROPERTY(QString calibrationError READ calibrationError NOTIFY changed)
    Q_PROPERTY(Mode calibrationMode READ calibrationMode NOTIFY changed)
    Q_PROPERTY(QString resultHeadline READ resultHeadline NOTIFY changed)
    Q_PROPERTY(QString resultDetail READ resultDetail NOTIFY changed)
    Q_PROPERTY(bool resultError READ resultError NOTIFY changed)
    // The calibration view.
    Q_PROPERTY(QString goodButton READ goodButton NOTIFY changed)
    Q_PROPERTY(bool goodConfirmed READ goodConfirmed NOTIFY changed)
    Q_PROPERTY(QString goodCaption READ goodCaption NOTIFY changed)
    Q_PROPERTY(QString slouchButton READ slouchButton NOTIFY changed)
    Q_PROPERTY(bool slouchEnabled READ slouchEnabled NOTIFY changed)
    Q_PROPERTY(QString slouchCaption READ slouchCaption NOTIFY changed)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY changed)
    Q_PROPERTY(QString cameraName READ cameraName NOTIFY changed)
    Q_PROPERTY(bool onboardingDone READ onboardingDone NOTIFY changed)
    Q_PROPERTY(bool showOnboarding READ showOnboarding NOTIFY changed)
    // A one-time notice over the camera (what an import restored); "" when none.
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    // The page over the camera (views::Page's).
    enum PageShown { NoPage, DashboardPage, SettingsPage, CalibrationPage };
    Q_ENUM(PageShown)
    // The calibration capture's phase and mode (CapturePhase's and CaptureMode's).
    enum Phase { IdlePhase, CountdownPhase, DonePhase, ErrorPhase };
    Q_ENUM(Phase)
    enum Mode { GoodMode, SlouchMode };
    Q_ENUM(Mode)
    // What a key that reached the window does (views::KeyAction's).
    enum KeyResponse { IgnoreKey, TogglePauseKey, ClosePageKey, PressPrimaryKey };
    Q_ENUM(KeyResponse)

    using Send = std::function<void(MonitorCommand)>;
    using Frames = std::function<CameraFrame()>;
    // `send` carries commands to the monitor; `frames` gives its camera's newest frame. Both
    // may be called from any thread.
    MonitorModel(Send send, Frames frames, QObject* parent = nullptr);

    // The newest camera frame; any thread.
    CameraFrame newestFrame() const { return m_frames ? m_frames() : CameraFrame{}; }

    // GUI thread only.
    void setSnapshot(std::shared_ptr<const MonitorSnapshot> snapshot);
    // From the update model: whether an update is known and its banner was dismissed.
    void setUpdateBanner(bool updateKnown, bool bannerDismissed);
    // Why the store could not be opened (its error message); the store error screen shows it.
    void setStoreProblem(const QString& problem);
    void setNotice(const QString& notice);
    QString notice() const { return m_notice; }
    const std::shared_ptr<const MonitorSnapshot>& snapshot() const { return m_snapshot; }

    bool showScorePanel() const { return m_layers.scorePanel; }
    bool showWarmingUp() const { return m_layers.warmingUp; }
    bool showLoading() const { return m_layers.loading; }
    QString veil() const;
    bool showControlBar() const { return m_layers.controlBar; }
    bool showReconnecting() const { return m_layers.reconnecting; }
    bool showUpdateBanner() const { return m_layers.updateBanner; }
    bool showCenterMessage() const { return m_layers.centerMessage; }
    QString centerMessage() const;
    bool showConfirmation() const { return m_layers.confirmation; }
    bool showError() const { return m_layers.errorScreen; }
    bool modelError() const;
    QString errorTitle() const;
    QString errorDetail() const;
    QString errorSettingsButton() const;
    bool errorOffersCameras() const;
    bool showStoreError() const { return m_layers.storeError; }
    QString storeErrorTitle() const;
    QString storeErrorDetail() const;
    QString storeErrorButton() const;
    bool showCalibration() const { return m_layers.calibration; }
    bool showBaselinePrompt() const { return m_layers.baselinePrompt; }
    PageShown page() const { return static_cast<PageShown>(m_inputs.page); }
    bool showPage() const { return m_layers.page; }
    int displayScore() const;
    bool headOk() const;
    bool shouldersOk() const;
    bool screenOk() const;
    bool active() const { return m_snapshot->active; }
    QString scoreAnnouncement() const;
    Phase calibrationPhase() const { return static_cast<Phase>(m_snapshot->calibration.phase); }
    int calibrationCount() const { return m_snapshot->calibration.count; }
    QStringList calibrationTips() const;
    QString calibrationError() const;
    Mode calibrationMode() const { return static_cast<Mode>(m_snapshot->calibration.mode); }
    QString resultHeadline() const;
    QString resultDetail() const;
    bool resultError() const;
    QString goodButton() const;
    bool goodConfirmed() const;
    QString goodCaption() const;
    QString slouchButton() const;
    bool slouchEnabled() const;
    QString slouchCaption() const;
    QString windowTitle() const;
    QString cameraName() const;
    bool onboardingDone() const { return m_snapshot->onboardingDone; }
    bool showOnboarding() const { return m_layers.onboarding; }

    Q_INVOKABLE void togglePause();
    // The error screen's "Try again": the models are loaded again, or the camera started.
    Q_INVOKABLE void tryAgain();
    Q_INVOKABLE void openCameraPrivacySettings();
    Q_INVOKABLE void calibrate();
    Q_INVOKABLE void recordSlouch();
    Q_INVOKABLE void openCalibration();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void openDashboard();
    // Back to the camera; Escape does the same. Returns whether a page was open.
    Q_INVOKABLE bool closePage();
    // A key no control took (a Qt::Key), with whether a control holds the focus.
    Q_INVOKABLE trellan::views::MonitorModel::KeyResponse keyResponse(int key,
                                                                      bool controlFocused) const;
    Q_INVOKABLE void dismissBaselinePrompt();
    // "Continue without saving" on the store error screen.
    Q_INVOKABLE void continueWithoutStore();
    // The update banner's top left (updateBannerSpot). The card's box counts while the card
    // is hidden too (paused, stepped away, warming up): the banner keeps its spot instead of
    // jumping with the card. The buttons' box counts when they show.
    Q_INVOKABLE QPointF updateBannerSpot(QSizeF window, QSizeF banner, const QRectF& card,
                                         bool controlsShown, const QRectF& controls) const;
    // How far the large centred text moves down to clear the Today card (centerMessageDrop).
    Q_INVOKABLE qreal centerMessageDrop(QSizeF window, QSizeF message, bool cardShown,
                                        const QRectF& card) const;
    // The one-time notice's top left over the camera screen (noticeSpot); `others` holds the
    // boxes (rects) of the other pills, empty ones for those hidden.
    Q_INVOKABLE QPointF noticeSpot(QSizeF window, QSizeF notice, const QRectF& card,
                                   bool controlsShown, const QRectF& controls,
                                   const QVariantList& others) const;

    Q_INVOKABLE void dismissNotice() { setNotice(QString()); }

signals:
    void changed();
    void noticeChanged();

private:
    void setInputs(const MainScreenInputs& inputs);
    auto shown() const;

    Send m_send;
    Frames m_frames;
    std::shared_ptr<const MonitorSnapshot> m_snapshot;
    MainScreenInputs m_inputs;
    QString m_notice;
    MainLayers m_layers;
    // Worked out once per snapshot; they view texts the snapshot holds.
    CaptureResultTexts m_result;
    CalibrationPanelTexts m_panel;
};

}  // namespace trellan::views
