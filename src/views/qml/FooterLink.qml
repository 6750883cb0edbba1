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
    activeFocusOnTab: true
    Keys.onReturnPressed: link.clicked()
    Keys.onEnterPressed: link.clicked()
    Keys.onSpacePressed: link.clicked()
    FocusRing { cornerRadius: 3 }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: link.clicked()
    }
}
