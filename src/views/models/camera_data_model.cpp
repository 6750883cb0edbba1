/*
 * Backs the "Camera & data" settings page. It combines the webcam list, the stored camera id and
 * any --camera override into the picker, mirrors the login autostart state, and exports and
 * imports records. Outside work goes through the injected Services functions; when one of them is
 * empty, its action does nothing or reads as off. Changes reach QML through rebuildPicker,
 * readAutostart and showDataLine, which emit only when their value actually differs, while
 * setAutostart always emits.
 */
#include "views/models/camera_data_model.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "store/records_file.h"
#include "views/models/qt_text.h"
#include "views/rules/import_notice.h"

namespace trellan::views {

namespace {

QString recordCount(std::size_t n) {
    // Singular only for exactly one; 0 gives "0 records".
    return n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n);
}

QString fileName(const std::filesystem::path& file) {
    return QString::fromStdString(file.filename().string());
}

}  // namespace

CameraDataModel::CameraDataModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_override(m_services.runOverride) {
    // At this point the webcam list is empty and the settings are defaults; opened() and
    // setSettings fill them in later.
    rebuildPicker();
    readAutostart();
}

void CameraDataModel::setSettings(const Settings& settings) {
    // Among the settings, only the camera id feeds the picker, so an unchanged id skips the
    // rebuild.
    if (m_haveSettings && settings.cameraDeviceId == m_settings.cameraDeviceId) {
        m_settings = settings;
        return;
    }
    // The monitor drops --camera once the chosen camera changes, wherever the change came from.
    if (m_haveSettings) m_override.reset();
    m_settings = settings;
    m_haveSettings = true;
    rebuildPicker();
}

void CameraDataModel::setRunOverride(std::string camera) {
    m_override = std::move(camera);
    rebuildPicker();
}

QStringList CameraDataModel::cameraLabels() const {
    QStringList labels;
    for (const CameraChoice& c : m_picker.choices) labels << QString::fromStdString(c.label);
    return labels;
}

void CameraDataModel::opened() {
    if (m_services.listWebcams) m_webcams = m_services.listWebcams();
    rebuildPicker();
    readAutostart();
    // Clears the previous export or import outcome each time the page opens.
    if (!m_dataLine.isEmpty()) showDataLine({}, false);
}

void CameraDataModel::rebuildPicker() {
    CameraPicker next = cameraPicker(m_webcams, m_settings.cameraDeviceId, m_override);
    // Comparing first keeps cameraChanged from firing on every settings snapshot.
    if (next == m_picker) return;
    m_picker = std::move(next);
    emit cameraChanged();
}

void CameraDataModel::pickCamera(int index) {
    if (index < 0 || index >= static_cast<int>(m_picker.choices.size())) return;
    const CameraChoice& choice = m_picker.choices[static_cast<std::size_t>(index)];
    // Picking the camera already shown does nothing unless an override is active. In that case the
    // pick still sends, so the override ends.
    if (index == m_picker.current && !m_override) return;
    SettingsPatch patch;
    // The patch carries only the camera id.
    patch.cameraDeviceId = choice.id;
    // The monitor ends --camera on any pick, also of the camera stored already.
    m_override.reset();
    if (m_services.send) m_services.send(command::ChangeSettings{patch});
    // m_settings still holds the old id, so the picker shows the stored camera without the
    // override. The new choice appears once setSettings brings back the changed id.
    rebuildPicker();
}

void CameraDataModel::readAutostart() {
    // A missing reader counts as a successful read of off, with no error.
    const Result<bool> read = m_services.readAutostart ? m_services.readAutostart() : false;
    // The switch shows on only for a successful read that says true.
    const bool on = read && *read;
    const QString error = read ? QString() : QString::fromStdString(read.error().message);
    if (on == m_autostart && error == m_autostartError) return;
    m_autostart = on;
    m_autostartError = error;
    emit autostartChanged();
}

void CameraDataModel::setAutostart(bool on) {
    // Both functions are needed, because the switch is set from a read-back and not from the value
    // that was requested.
    if (!m_services.writeAutostart || !m_services.readAutostart) return;
    const Result<void> done = m_services.writeAutostart(on);
    const Result<bool> read = m_services.readAutostart();
    // A write error is reported ahead of a read error.
    const Error* failed = !done ? &done.error() : !read ? &read.error() : nullptr;
    const QString error = failed ? QString::fromStdString(failed->message) : QString();
    const bool now = read && *read;
    // The switch always follows the file, so a failed write flips it back.
    if (now == m_autostart && error == m_autostartError) {
        // Emitting even when nothing changed makes QML read the property again, so a switch the
        // user flipped snaps back to the unchanged value.
        emit autostartChanged();
        return;
    }
    m_autostart = now;
    m_autostartError = error;
    emit autostartChanged();
}

QUrl CameraDataModel::exportFolder() const {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder =
        !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
    return QUrl::fromLocalFile(folder);
}

void CameraDataModel::exportTo(const QUrl& file) {
    if (!file.isLocalFile()) {
        showDataLine(QStringLiteral("Export needs a file on this computer."), true);
        return;
    }
    const std::filesystem::path path = file.toLocalFile().toStdString();
    // Without a record reader, the export ends silently and the data line stays as it was.
    if (!m_services.readRecords) return;
    const auto records = m_services.readRecords();
    if (!records) {
        showDataLine(
            QStringLiteral("Export failed: ") + QString::fromStdString(records.error().message),
            true);
        return;
    }
    // The whole records list is formatted and written in one go by writeFileAtomically.
    const auto written = writeFileAtomically(path, recordsFileText(*records));
    if (!written) {
        showDataLine(
            QStringLiteral("Export failed: ") + QString::fromStdString(written.error().message),
            true);
        return;
    }
    showDataLine(
        QStringLiteral("Exported %1 to %2.").arg(recordCount(records->size()), fileName(path)),
        false);
}

void CameraDataModel::importFrom(const QUrl& file) {
    if (!file.isLocalFile()) {
        showDataLine(QStringLiteral("Import needs a file on this computer."), true);
        return;
    }
    const std::filesystem::path path = file.toLocalFile().toStdString();
    // The file is parsed and validated before anything is handed over; a failure picks its line by
    // error kind and file name.
    auto records = readRecordsFile(path);
    if (!records) {
        showDataLine(qtText(importFailureLine(records.error().kind, path.filename().string())),
                     true);
        return;
    }
    showDataLine(QStringLiteral("Importing %1 from %2; Trellan starts again to load them.")
                     .arg(recordCount(records->size()), fileName(path)),
                 false);
    // The success line is shown before the hand-off; the records are moved, so they are not used
    // after this point.
    if (m_services.importRecords) m_services.importRecords(std::move(*records));
}

void CameraDataModel::showDataLine(const QString& line, bool error) {
    // An identical line and error flag do not re-emit.
    if (line == m_dataLine && error == m_dataLineIsError) return;
    m_dataLine = line;
    m_dataLineIsError = error;
    emit dataLineChanged();
}

}  // namespace trellan::views
