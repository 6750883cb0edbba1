import QtQuick
import Trellan

// The round "✕" that takes a page back to the camera.
Rectangle {
    id: button
    property real size: 36
    property real glyphSize: 15
    property color hoverColor: Theme.cream
    signal clicked()
    width: size
    height: size
    radius: size / 2
    color: area.containsMouse ? hoverColor : Theme.white
    border.color: Theme.border
    border.width: 1
    Accessible.role: Accessible.Button
    Accessible.name: "Back to camera"
    Accessible.onPressAction: button.clicked()
    activeFocusOnTab: true
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()
    FocusRing { cornerRadius: button.radius }
    Text {
        anchors.centerIn: parent
        text: "✕"
        font.family: Theme.fontSans
        font.pixelSize: button.glyphSize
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
