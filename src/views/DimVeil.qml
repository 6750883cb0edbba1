import QtQuick
import Trellan

// Dims the camera picture under a pause glyph and a label.
Rectangle {
    id: veil
    required property string label
    color: Qt.rgba(17 / 255, 17 / 255, 17 / 255, 0.55)
    opacity: 0
    Component.onCompleted: opacity = 1
    Behavior on opacity { NumberAnimation { duration: Theme.fadeBgMs } }

    Column {
        anchors.centerIn: parent
        spacing: 18
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 9
            Repeater {
                model: 2
                Rectangle { width: 10; height: 32; radius: 5; color: Theme.cream }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: veil.label
            font.family: Theme.fontSans
            font.pixelSize: 17
            font.weight: Font.DemiBold
            font.letterSpacing: 17 * 0.01
            color: Theme.cream
        }
    }
}
