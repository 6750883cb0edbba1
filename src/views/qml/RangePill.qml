import QtQuick
import Trellan

// One option of a segmented control.
Item {
    id: pill
    required property string label
    property bool selected: false
    signal clicked()
    implicitWidth: text.implicitWidth + 26
    implicitHeight: text.implicitHeight + 10
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.checked: selected
    Accessible.onPressAction: pill.clicked()

    BoxShadow {
        visible: pill.selected
        target: face
        radius: face.radius
        shadow: ({ y: 1, blur: 2, spread: 0, color: Qt.rgba(17 / 255, 17 / 255, 17 / 255, 0.10) })
    }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: height / 2
        color: pill.selected ? Theme.white : area.pressed ? Theme.pressTint
            : area.containsMouse ? Theme.hoverTint : "transparent"
        border.width: pill.selected ? 1 : 0
        border.color: Theme.border
        Behavior on color { ColorAnimation { duration: 150 } }
    }
    Text {
        id: text
        anchors.centerIn: parent
        text: pill.label
        font.family: Theme.fontSans
        font.pixelSize: 13
        font.weight: pill.selected ? Theme.semiBold : Font.Medium
        color: pill.selected ? Theme.ink : Theme.muted
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: pill.clicked()
    }
}
