import QtQuick
import Trellan

// The calibration capture: the countdown with its tips, then the result.
Rectangle {
    id: overlay
    required property MonitorModel monitor
    color: Qt.rgba(17 / 255, 17 / 255, 17 / 255, 0.45)

    Rectangle {
        anchors.centerIn: parent
        width: 360
        height: content.implicitHeight + 56
        radius: 24
        color: Theme.white
        Column {
            id: content
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 14
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                visible: overlay.monitor.calibrationPhase === "countdown"
                text: overlay.monitor.calibrationCount
                font.family: Theme.fontSans
                font.pixelSize: 64
                font.weight: Font.DemiBold
                color: Theme.ink
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                visible: overlay.monitor.calibrationPhase === "countdown"
                text: overlay.monitor.calibrationTips.join("\n")
                font.family: Theme.fontSans
                font.pixelSize: 14
                color: Theme.muted
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                visible: overlay.monitor.calibrationPhase !== "countdown"
                text: overlay.monitor.calibrationPhase === "done" ? "Calibrated"
                                                                 : overlay.monitor.calibrationError
                font.family: Theme.fontSans
                font.pixelSize: 17
                font.weight: Font.DemiBold
                color: overlay.monitor.calibrationPhase === "done" ? Theme.good : Theme.alert
            }
        }
    }
}
