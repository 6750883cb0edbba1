/*
 * Exposes the monitor's snapshot to the main window's QML. It caches the layers from mainLayers
 * and the calibration texts, and works out every other property on read from the snapshot and the
 * window inputs. setSnapshot and setInputs recompute the caches and compare a tuple of everything
 * shown before and after, so changed fires only when something visible differs. User actions
 * either send a command to the monitor through m_send or change the window inputs, such as the
 * open page, through setInputs. Layout helpers pass QML geometry to the placement rules and return
 * the result as Qt types.
 */
#include "views/models/monitor_model.h"

#include "views/models/qt_text.h"

#include <tuple>
#include <utility>

namespace trellan::views {

// QML passes and compares these as plain ints, so each constant must equal the enum's underlying
// value.
static_assert(MonitorModel::DashboardPage == static_cast<int>(Page::Dashboard) &&
              MonitorModel::SettingsPage == static_cast<int>(Page::Settings) &&
              MonitorModel::CalibrationPage == static_cast<int>(Page::Calibration));
static_assert(MonitorModel::CountdownPhase == static_cast<int>(CapturePhase::Countdown) &&
              MonitorModel::DonePhase == static_cast<int>(CapturePhase::Done) &&
              MonitorModel::ErrorPhase == static_cast<int>(CapturePhase::Error));
static_assert(MonitorModel::SlouchMode == static_cast<int>(CaptureMode::Slouch));

MonitorModel::MonitorModel(Send send, Frames frames, QObject* parent)
    : QObject(parent),
      m_send(std::move(send)),
      m_frames(std::move(frames)),
      m_snapshot(std::make_shared<const MonitorSnapshot>()),
      m_layers(mainLayers(*m_snapshot, m_inputs)),
      m_result(captureResultTexts(m_snapshot->calibration)),
      m_panel(calibrationPanelTexts(m_snapshot->calibration)) {}

// Everything QML reads: a new reading arrives about every 150 ms, and QML hears of it only
// when something it shows changed.
auto MonitorModel::shown() const {
    // windowTitle is not in the tuple, but m_inputs.page is, so a page change still emits changed.
    // Any new property that QML reads should be added here.
    return std::make_tuple(m_layers, veil(), centerMessage(), modelError(), errorTitle(),
                           errorDetail(), errorSettingsButton(), errorOffersCameras(),
                           displayScore(), headOk(), shouldersOk(), screenOk(), active(),
                           calibrationPhase(), calibrationCount(), calibrationError(),
                           calibrationMode(), cameraName(), calibrationTips(), m_inputs.page,
                           m_result, m_panel, onboardingDone(), m_inputs.storeProblem);
}

void MonitorModel::setSnapshot(std::shared_ptr<const MonitorSnapshot> snapshot) {
    // Resending the same pointer is a no-op.
    if (!snapshot || snapshot == m_snapshot) return;
    const auto before = shown();
    // `before` views texts of the old snapshot: it stays alive until the comparison.
    const std::shared_ptr<const MonitorSnapshot> old = m_snapshot;
    // The calibration transition from the old state to the new one may adjust the inputs, so this
    // runs before mainLayers, which reads them.
    m_inputs = followCapture(m_inputs, old->calibration, snapshot->calibration);
    m_snapshot = std::move(snapshot);
    // The layers and both text sets are cached per snapshot, because the tuple compares them on
    // every reading.
    m_layers = mainLayers(*m_snapshot, m_inputs);
    m_result = captureResultTexts(m_snapshot->calibration);
    m_panel = calibrationPanelTexts(m_snapshot->calibration);
    if (shown() != before) emit changed();
}

void MonitorModel::setInputs(const MainScreenInputs& inputs) {
    const auto before = shown();
    m_inputs = inputs;
    // Only the layers depend on the inputs; the result and panel texts come from the snapshot
    // alone.
    m_layers = mainLayers(*m_snapshot, m_inputs);
    if (shown() != before) emit changed();
}

void MonitorModel::setUpdateBanner(bool updateKnown, bool bannerDismissed) {
    // Copies the current inputs so that the page and the other fields are kept.
    MainScreenInputs in = m_inputs;
    in.updateKnown = updateKnown;
    in.bannerDismissed = bannerDismissed;
    setInputs(in);
}

QString MonitorModel::veil() const {
    return qtText(veilLabel(m_layers.veil));
}

QString MonitorModel::centerMessage() const {
    const CoachView& coach = m_snapshot->coach;
    // An active warning hides any notice.
    if (coach.warningActive) return QString::fromStdString(coach.warningMessage);
    return coach.notice ? QString::fromStdString(*coach.notice) : QString();
}

bool MonitorModel::modelError() const {
    return m_snapshot->status == MonitorStatus::ModelError;
}

QString MonitorModel::errorTitle() const {
    // Empty whenever the error screen is not up, which keeps the tuple stable during normal
    // running.
    return m_layers.errorScreen ? qtText(errorTexts(*m_snapshot).title) : QString();
}

QString MonitorModel::errorDetail() const {
    return m_layers.errorScreen ? qtText(errorTexts(*m_snapshot).detail) : QString();
}

bool MonitorModel::errorOffersCameras() const {
    return m_layers.errorScreen && offersCameraChoice(*m_snapshot);
}

QString MonitorModel::errorSettingsButton() const {
    return m_layers.errorScreen ? qtText(errorTexts(*m_snapshot).settingsButton) : QString();
}

int MonitorModel::displayScore() const {
    const auto& reading = m_snapshot->reading;
    // Rounded the same way as the card, and 0 before the first reading.
    return reading ? views::displayScore(reading->score) : 0;
}

bool MonitorModel::headOk() const {
    // With no reading yet, each row counts as OK, so nothing shows as failing.
    return !m_snapshot->reading || m_snapshot->reading->rowsOk.head;
}

bool MonitorModel::shouldersOk() const {
    return !m_snapshot->reading || m_snapshot->reading->rowsOk.shoulders;
}

bool MonitorModel::screenOk() const {
    return !m_snapshot->reading || m_snapshot->reading->rowsOk.screen;
}

QStringList MonitorModel::calibrationTips() const {
    QStringList tips;
    for (std::string_view tip : captureTips(m_snapshot->calibration.mode)) tips << qtText(tip);
    return tips;
}

QString MonitorModel::calibrationError() const {
    return QString::fromStdString(m_snapshot->calibration.errorMsg);
}

QString MonitorModel::windowTitle() const {
    return qtText(views::windowTitle(m_inputs.page));
}

QString MonitorModel::cameraName() const {
    return QString::fromStdString(m_snapshot->cameraName);
}

void MonitorModel::togglePause() {
    m_send(command::TogglePause{});
}

void MonitorModel::tryAgain() {
    // A model error retries the models; any other state restarts the camera.
    if (modelError()) {
        m_send(command::RetryModels{});
    } else {
        m_send(command::StartCamera{});
    }
}

void MonitorModel::openCameraPrivacySettings() {
    m_send(command::OpenCameraPrivacySettings{});
}

void MonitorModel::calibrate() {
    m_send(command::StartCalibration{CaptureMode::Good});
}

void MonitorModel::recordSlouch() {
    // Ignored while the panel has the slouch capture disabled.
    if (!slouchEnabled()) return;
    m_send(command::StartCalibration{CaptureMode::Slouch});
}

void MonitorModel::openCalibration() {
    MainScreenInputs in = m_inputs;
    in.page = Page::Calibration;
    setInputs(in);
}

void MonitorModel::openDashboard() {
    MainScreenInputs in = m_inputs;
    in.page = Page::Dashboard;
    setInputs(in);
}

void MonitorModel::openSettings() {
    MainScreenInputs in = m_inputs;
    in.page = Page::Settings;
    setInputs(in);
}

namespace {
ScreenBox screenBox(const QRectF& r) {
    // Converts to the rules' edge form (left, top, right, bottom) rather than origin and size.
    return ScreenBox{r.left(), r.top(), r.right(), r.bottom()};
}
std::optional<ScreenBox> boxIfShown(bool shown, const QRectF& r) {
    // A hidden element becomes no box at all, so the placement rules do not avoid it.
    return shown ? std::optional(screenBox(r)) : std::nullopt;
}
}  // namespace

QPointF MonitorModel::updateBannerSpot(QSizeF window, QSizeF banner, const QRectF& card,
                                       bool controlsShown, const QRectF& controls) const {
    const BannerSpot spot =
        views::updateBannerSpot(window.width(), window.height(), banner.width(), banner.height(),
                                screenBox(card), boxIfShown(controlsShown, controls));
    return {spot.x, spot.y};
}

qreal MonitorModel::centerMessageDrop(QSizeF window, QSizeF message, bool cardShown,
                                      const QRectF& card) const {
    return views::centerMessageDrop(window.width(), window.height(), message.width(),
                                    message.height(), boxIfShown(cardShown, card));
}

QPointF MonitorModel::noticeSpot(QSizeF window, QSizeF notice, const QRectF& card,
                                 bool controlsShown, const QRectF& controls,
                                 const QVariantList& others) const {
    std::vector<ScreenBox> boxes;
    for (const QVariant& other : others) {
        // Entries that convert to an empty rectangle, including values that are not rectangles,
        // are skipped.
        if (const QRectF box = other.toRectF(); !box.isEmpty()) boxes.push_back(screenBox(box));
    }
    const BannerSpot spot =
        views::noticeSpot(window.width(), window.height(), notice.width(), notice.height(),
                          screenBox(card), boxIfShown(controlsShown, controls), boxes);
    return {spot.x, spot.y};
}

bool MonitorModel::closePage() {
    // Returns whether a page was actually closed, so the caller knows if the request was used.
    if (m_inputs.page == Page::None) return false;
    MainScreenInputs in = m_inputs;
    in.page = Page::None;
    setInputs(in);
    return true;
}

void MonitorModel::setNotice(const QString& notice) {
    // The notice has its own signal and is not part of the changed tuple.
    if (notice == m_notice) return;
    m_notice = notice;
    emit noticeChanged();
}

static_assert(static_cast<int>(KeyAction::PressPrimary) == MonitorModel::PressPrimaryKey);
static_assert(static_cast<int>(KeyAction::ClosePage) == MonitorModel::ClosePageKey);

MonitorModel::KeyResponse MonitorModel::keyResponse(int key, bool controlFocused) const {
    WindowKey k = WindowKey::Other;
    switch (key) {
        case Qt::Key_Space:
            k = WindowKey::Space;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            k = WindowKey::Enter;
            break;
        case Qt::Key_Escape:
            k = WindowKey::Escape;
            break;
        // Every other key maps to Other; the action for it comes from keyAction.
        default:
            break;
    }
    const KeyAction action = keyAction(k, {m_layers.onboarding, m_inputs.page, controlFocused});
    // The static_asserts above keep this cast in step with the KeyAction values.
    return static_cast<KeyResponse>(action);
}

QString MonitorModel::scoreAnnouncement() const {
    // Announces the rounded score the card shows, together with the three row states.
    return QString::fromStdString(
        views::scoreAnnouncement(displayScore(), headOk(), shouldersOk(), screenOk()));
}

void MonitorModel::setStoreProblem(const QString& problem) {
    MainScreenInputs in = m_inputs;
    // An empty string means no store problem; continueWithoutStore relies on this.
    in.storeProblem = problem.toStdString();
    setInputs(in);
}

void MonitorModel::continueWithoutStore() {
    setStoreProblem(QString());
}

QString MonitorModel::storeErrorTitle() const {
    return m_layers.storeError ? qtText(storeErrorTexts(m_inputs.storeProblem).title) : QString();
}

QString MonitorModel::storeErrorDetail() const {
    return m_layers.storeError
               ? QString::fromStdString(storeErrorTexts(m_inputs.storeProblem).detail)
               : QString();
}

QString MonitorModel::storeErrorButton() const {
    return m_layers.storeError ? qtText(storeErrorTexts(m_inputs.storeProblem).continueButton)
                               : QString();
}

void MonitorModel::dismissBaselinePrompt() {
    MainScreenInputs in = m_inputs;
    in.baselinePrompt = false;
    setInputs(in);
}

QString MonitorModel::resultHeadline() const {
    // The result and panel getters below read texts cached in setSnapshot, so they cost nothing
    // per read.
    return qtText(m_result.headline);
}

QString MonitorModel::resultDetail() const {
    return qtText(m_result.detail);
}

bool MonitorModel::resultError() const {
    return m_result.error;
}

QString MonitorModel::goodButton() const {
    return qtText(m_panel.goodButton);
}

bool MonitorModel::goodConfirmed() const {
    return m_panel.goodConfirmed;
}

QString MonitorModel::goodCaption() const {
    return qtText(m_panel.goodCaption);
}

QString MonitorModel::slouchButton() const {
    return qtText(m_panel.slouchButton);
}

bool MonitorModel::slouchEnabled() const {
    return m_panel.slouchEnabled;
}

QString MonitorModel::slouchCaption() const {
    return qtText(m_panel.slouchCaption);
}

}  // namespace trellan::views
