import QtQuick
import Trellan

// A white pill with a spinner and a short text, floating over the camera picture.
Rectangle {
    id: pill
    required property string text
    implicitWidth: row.implicitWidth + 28
    implicitHeight: 38
    radius: height / 2
    color: Theme.white
    border.color: Theme.border
    border.width: 1

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 9
        Spinner { anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            font.family: Theme.fontSans
            font.pixelSize: 14
            font.weight: Font.DemiBold
            color: Theme.ink
        }
    }
}
