import QtQuick
import Trellan

// A calm full-window screen while something starts.
Rectangle {
    id: screen
    required property string text
    color: Theme.warm
    Column {
        anchors.centerIn: parent
        spacing: 16
        Spinner { anchors.horizontalCenter: parent.horizontalCenter; width: 28; height: 28 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: screen.text
            font.family: Theme.fontSans
            font.pixelSize: 15
            color: Theme.muted
        }
    }
}
