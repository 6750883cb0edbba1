import QtQuick
import Trellan

// The round "✕" that takes a page back to the camera.
Rectangle {
    id: button
    signal clicked()
    width: 36
    height: 36
    radius: 18
    color: area.containsMouse ? Theme.cream : Theme.white
    border.color: Theme.border
    border.width: 1
    Accessible.role: Accessible.Button
    Accessible.name: "Back to camera"
    Accessible.onPressAction: button.clicked()
    Text {
        anchors.centerIn: parent
        text: "✕"
        font.family: Theme.fontSans
        font.pixelSize: 15
        color: Theme.body
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
