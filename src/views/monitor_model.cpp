/*
 * Exposes the newest monitor snapshot to QML. The model keeps the shared snapshot and the layers
 * mainLayers derives from it and the page inputs, and its getters read from both on demand.
 * setSnapshot compares every shown value before and after the swap, so changed fires only when
 * something visible differs. The action methods send one monitor command each through the send
 * callback.
 */
#include "views/monitor_model.h"

#include <utility>

namespace trellan::views {

namespace {

QString text(std::string_view s) {
    // Converts by length, so the view needs no terminating null.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

// Starts from an empty default snapshot, so getters never dereference null before the first
// setSnapshot.
MonitorModel::MonitorModel(Send send, Frames frames, QObject* parent)
    : QObject(parent),
      m_send(std::move(send)),
      m_frames(std::move(frames)),
      m_snapshot(std::make_shared<const MonitorSnapshot>()) {
    m_layers = mainLayers(*m_snapshot, m_inputs);
}

void MonitorModel::setSnapshot(std::shared_ptr<const MonitorSnapshot> snapshot) {
    // Only pointer identity is checked here. A new object with identical content still goes
    // through the comparison below.
    if (!snapshot || snapshot == m_snapshot) return;
    // A new reading arrives about every 150 ms; QML hears of it only when something it shows
    // changed.
    const auto shown = [this] {
        // windowTitle is not compared, since it depends only on the page inputs.
        return std::make_tuple(m_layers, veil(), centerMessage(), modelError(), errorTitle(),
                               errorDetail(), displayScore(), headOk(), shouldersOk(), screenOk(),
                               active(), calibrationPhase(), calibrationCount(), calibrationError(),
                               cameraName(), calibrationTips());
    };
    const auto before = shown();
    m_snapshot = std::move(snapshot);
    // The layers are recomputed before the second comparison because several getters read
    // m_layers.
    m_layers = mainLayers(*m_snapshot, m_inputs);
    if (shown() != before) emit changed();
}

QString MonitorModel::veil() const {
    return text(veilLabel(m_layers.veil));
}

QString MonitorModel::centerMessage() const {
    const CoachView& coach = m_snapshot->coach;
    // An active warning takes the place of any notice.
    if (coach.warningActive) return QString::fromStdString(coach.warningMessage);
    return coach.notice ? QString::fromStdString(*coach.notice) : QString();
}

bool MonitorModel::modelError() const {
    return m_snapshot->status == MonitorStatus::ModelError;
}

QString MonitorModel::errorTitle() const {
    // Titles and details are given only while the layers show the error screen.
    return m_layers.errorScreen ? text(errorTexts(*m_snapshot).title) : QString();
}

QString MonitorModel::errorDetail() const {
    return m_layers.errorScreen ? text(errorTexts(*m_snapshot).detail) : QString();
}

int MonitorModel::displayScore() const {
    const auto& reading = m_snapshot->reading;
    // No reading shows a score of 0.
    return reading ? views::displayScore(reading->score) : 0;
}

bool MonitorModel::headOk() const {
    // With no reading, every row counts as fine.
    return !m_snapshot->reading || m_snapshot->reading->rowsOk.head;
}

bool MonitorModel::shouldersOk() const {
    return !m_snapshot->reading || m_snapshot->reading->rowsOk.shoulders;
}

bool MonitorModel::screenOk() const {
    return !m_snapshot->reading || m_snapshot->reading->rowsOk.screen;
}

QString MonitorModel::calibrationPhase() const {
    return text(capturePhaseName(m_snapshot->calibration.phase));
}

QStringList MonitorModel::calibrationTips() const {
    QStringList tips;
    for (std::string_view tip : captureTips(m_snapshot->calibration.mode)) tips << text(tip);
    return tips;
}

QString MonitorModel::calibrationError() const {
    return QString::fromStdString(m_snapshot->calibration.errorMsg);
}

QString MonitorModel::windowTitle() const {
    return text(views::windowTitle(m_inputs.page));
}

QString MonitorModel::cameraName() const {
    return QString::fromStdString(m_snapshot->cameraName);
}

void MonitorModel::togglePause() {
    m_send(command::TogglePause{});
}

void MonitorModel::retryModels() {
    m_send(command::RetryModels{});
}

void MonitorModel::startCamera() {
    m_send(command::StartCamera{});
}

void MonitorModel::openCameraPrivacySettings() {
    m_send(command::OpenCameraPrivacySettings{});
}

void MonitorModel::calibrate() {
    // Calibration started here always captures in Good mode.
    m_send(command::StartCalibration{CaptureMode::Good});
}

}  // namespace trellan::views
