#pragma once
// The settings screen's "Camera & data" page for QML: the camera picker, the login autostart
// switch, and export and import of the stored records. The rules are in camera_picker and
// the store's records_file; the login autostart and the desktop's services come in as functions.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "monitor/camera/camera_device.h"
#include "monitor/monitor_command.h"
#include "store/key_value_store.h"
#include "views/rules/camera_picker.h"

namespace trellan::views {

class CameraDataModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program makes the one camera and data model")

    Q_PROPERTY(QStringList cameraLabels READ cameraLabels NOTIFY cameraChanged)
    Q_PROPERTY(int cameraIndex READ cameraIndex NOTIFY cameraChanged)
    Q_PROPERTY(QString cameraNote READ cameraNote NOTIFY cameraChanged)
    Q_PROPERTY(bool autostart READ autostart NOTIFY autostartChanged)
    Q_PROPERTY(QString autostartError READ autostartError NOTIFY autostartChanged)
    // The outcome of the last export or import, shown under their buttons.
    Q_PROPERTY(QString dataLine READ dataLine NOTIFY dataLineChanged)
    Q_PROPERTY(bool dataLineIsError READ dataLineIsError NOTIFY dataLineChanged)
    Q_PROPERTY(QString exportFileName READ exportFileName CONSTANT)

public:
    using Send = std::function<void(MonitorCommand)>;
    struct Services {
        Send send;
        // The webcams on the machine now.
        std::function<std::vector<CameraDevice>()> listWebcams;
        // Whether the desktop starts the program at login, and turning that on or off; the
        // errors say why it cannot be known or changed.
        std::function<Result<bool>()> readAutostart;
        std::function<Result<void>(bool on)> writeAutostart;
        // Every stored record, for export.
        std::function<Result<std::vector<StoredRecord>>()> readRecords;
        // Hands validated records over for import; the program writes them once the monitor
        // has stopped and starts again.
        std::function<void(std::vector<StoredRecord>)> importRecords;
        // The program's --camera for this run, if any.
        std::optional<std::string> runOverride;
    };

    explicit CameraDataModel(Services services, QObject* parent = nullptr);

    // GUI thread: the live settings of the newest snapshot.
    void setSettings(const Settings& settings);
    // A later launch's --camera: the run's camera from now on.
    void setRunOverride(std::string camera);

    QStringList cameraLabels() const;
    int cameraIndex() const { return m_picker.current; }
    QString cameraNote() const { return QString::fromStdString(m_picker.note); }
    bool autostart() const { return m_autostart; }
    QString autostartError() const { return m_autostartError; }
    QString dataLine() const { return m_dataLine; }
    bool dataLineIsError() const { return m_dataLineIsError; }
    QString exportFileName() const { return QStringLiteral("trellan-data.json"); }

    // The page was opened: the camera list and the autostart switch are read again.
    Q_INVOKABLE void opened();
    Q_INVOKABLE void pickCamera(int index);
    Q_INVOKABLE void setAutostart(bool on);
    // Where the export dialog starts: the user's Documents folder, or home while there is none.
    Q_INVOKABLE QUrl exportFolder() const;
    Q_INVOKABLE void exportTo(const QUrl& file);
    Q_INVOKABLE void importFrom(const QUrl& file);

signals:
    void cameraChanged();
    void autostartChanged();
    void dataLineChanged();

private:
    void rebuildPicker();
    void readAutostart();
    void showDataLine(const QString& line, bool error);

    Services m_services;
    std::vector<CameraDevice> m_webcams;
    std::optional<std::string> m_override;
    Settings m_settings;
    bool m_haveSettings = false;
    CameraPicker m_picker;
    bool m_autostart = false;
    QString m_autostartError;
    QString m_dataLine;
    bool m_dataLineIsError = false;
};

}  // namespace trellan::views
