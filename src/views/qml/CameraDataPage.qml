import QtQuick
import QtQuick.Dialogs
import Trellan

// The settings screen's "Camera & data" page: the camera, starting at login, calibration and
// the user's data. The screen's title and footer frame it.
Column {
    id: page
    required property CameraDataModel cameraData
    required property MonitorModel monitor

    SectionLabel { text: "Camera"; bottomPadding: 12 }
    CameraChoices {
        objectName: "cameraList"
        width: parent.width
        cameraData: page.cameraData
    }
    Text {
        visible: page.monitor.cameraName !== ""
        width: parent.width
        topPadding: 8
        elide: Text.ElideMiddle
        text: "In use: " + page.monitor.cameraName
        font.family: Theme.fontSans
        font.pixelSize: 12
        color: Theme.muted
    }
    Text {
        visible: text !== ""
        width: parent.width
        topPadding: 4
        wrapMode: Text.Wrap
        text: page.cameraData.cameraNote
        font.family: Theme.fontSans
        font.pixelSize: 12
        color: Theme.muted
    }

    SectionLabel { text: "Startup"; topPadding: 26; bottomPadding: 12 }
    SettingsRow {
        width: parent.width
        name: "Start Trellan when I log in"
        line: page.cameraData.autostartError !== "" ? page.cameraData.autostartError
                                                   : "Starts in the tray, without a window"
        lineColor: page.cameraData.autostartError !== "" ? Theme.alert : Theme.muted
        ruled: false
        verticalPadding: 4
        ToggleSwitch {
            objectName: "autostartSwitch"
            name: "Start Trellan when I log in"
            checked: page.cameraData.autostart
            onToggled: (on) => page.cameraData.setAutostart(on)
        }
    }

    SectionLabel { text: "Calibration"; topPadding: 26; bottomPadding: 12 }
    SettingsRow {
        width: parent.width
        name: "Good posture"
        line: page.monitor.goodCaption
        ruled: false
        SettingsButton {
            objectName: "recalibrate"
            text: "Recalibrate"
            onClicked: page.monitor.calibrate()
        }
    }
    SettingsRow {
        width: parent.width
        name: "Your slouch"
        line: page.monitor.slouchCaption
        SettingsButton {
            objectName: "recordSlouch"
            text: "Record a slouch"
            enabled: page.monitor.slouchEnabled
            onClicked: page.monitor.recordSlouch()
        }
    }

    SectionLabel { text: "Your data"; topPadding: 26; bottomPadding: 12 }
    SettingsRow {
        width: parent.width
        name: "Export my data"
        line: "Settings, baseline and history, as one file"
        ruled: false
        SettingsButton {
            id: exportButton
            objectName: "exportData"
            text: "Export…"
            onClicked: {
                exportDialog.currentFolder = page.cameraData.exportFolder()
                exportDialog.selectedFile = exportDialog.currentFolder + "/" + page.cameraData.exportFileName
                exportDialog.open()
            }
        }
    }
    SettingsRow {
        width: parent.width
        name: "Import data"
        line: "Replaces the records the file holds; Trellan starts again"
        SettingsButton {
            id: importButton
            objectName: "importData"
            text: "Import…"
            onClicked: importDialog.open()
        }
    }
    Text {
        objectName: "dataLine"
        visible: text !== ""
        width: parent.width
        topPadding: 4
        wrapMode: Text.Wrap
        text: page.cameraData.dataLine
        font.family: Theme.fontSans
        font.pixelSize: 12
        color: page.cameraData.dataLineIsError ? Theme.alert : Theme.good
    }

    FileDialog {
        id: exportDialog
        title: "Export my data"
        fileMode: FileDialog.SaveFile
        acceptLabel: "Save"
        defaultSuffix: "json"
        nameFilters: ["Trellan data (*.json)", "All files (*)"]
        onAccepted: {
            page.cameraData.exportTo(selectedFile)
            exportButton.forceActiveFocus(Qt.PopupFocusReason)
        }
        onRejected: exportButton.forceActiveFocus(Qt.PopupFocusReason)
    }
    FileDialog {
        id: importDialog
        title: "Import data"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Trellan data (*.json)", "All files (*)"]
        onAccepted: {
            page.cameraData.importFrom(selectedFile)
            importButton.forceActiveFocus(Qt.PopupFocusReason)
        }
        onRejected: importButton.forceActiveFocus(Qt.PopupFocusReason)
    }
}
