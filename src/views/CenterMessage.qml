import QtQuick
import Trellan

// The warning or notice, large over the camera picture, on one line.
Text {
    id: message
    font.family: Theme.fontDisplay
    font.pixelSize: 34
    font.letterSpacing: 34 * 0.02
    color: "white"
    style: Text.Raised
    styleColor: Qt.rgba(0, 0, 0, 0.65)
    wrapMode: Text.NoWrap
    opacity: 0
    onTextChanged: { opacity = 0; fade.restart() }
    Component.onCompleted: fade.restart()
    NumberAnimation { id: fade; target: message; property: "opacity"; from: 0; to: 1; duration: Theme.fadeInMsgMs }
}
