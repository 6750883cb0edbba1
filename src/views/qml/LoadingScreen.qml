import QtQuick
import Trellan

// A calm full-window screen while something starts.
Rectangle {
    id: screen
    required property string text
    color: Theme.warm

    Column {
        anchors.centerIn: parent
        spacing: 22
        LogoMark { anchors.horizontalCenter: parent.horizontalCenter; size: 56 }
        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            ringWidth: 3
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: screen.text
            font.family: Theme.fontSans
            font.pixelSize: 15
            color: Theme.muted
        }
    }
}
