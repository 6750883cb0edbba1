import QtQuick
import QtQuick.Window
import Trellan

// The nudge: a small card with a live snapshot of the user and the warning, above every
// window, never taking the focus. The program shows, places and hides it.
Window {
    id: window
    required property MonitorModel monitor
    required property NudgeModel nudge
    width: 288
    height: 222
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus

    Rectangle {
        id: card
        x: 18
        y: 18
        width: 248
        height: 186
        radius: 18
        clip: true
        color: Theme.ink
        // Slides in from the right on every show; parked off to the side otherwise.
        transform: Translate { id: slide; x: window.nudge.entering ? 0 : 40 }
        opacity: window.nudge.entering ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 280 } }

        LiveView {
            anchors.fill: parent
            monitor: window.monitor
            lineWidth: 1.5
            dotRadius: 3
            smoothMotion: false
        }
        Text {
            anchors.centerIn: parent
            width: parent.width - 24
            visible: !window.nudge.fixed
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: window.nudge.text
            font.family: Theme.fontDisplay
            font.pixelSize: 20
            color: "white"
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.65)
        }
        Loader {
            anchors.centerIn: parent
            active: window.nudge.fixed
            sourceComponent: FixedConfirmation { scale: 0.6 }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: window.nudge.restoreMain()
        }
    }
}
