import QtQuick
import Trellan

// A quiet text link, underlined while hovered.
Text {
    id: link
    signal clicked()
    font.family: Theme.fontSans
    font.pixelSize: 13
    font.underline: area.containsMouse
    color: Theme.muted
    Accessible.role: Accessible.Link
    Accessible.name: text
    Accessible.onPressAction: link.clicked()
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
}
