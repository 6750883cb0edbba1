import QtQuick
import Trellan

// One segment of the coaching style control.
Item {
    id: segment
    required property string label
    property bool selected: false
    property real fontSize: 14
    property real chipRadius: 9
    signal clicked()
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.checked: selected
    Accessible.onPressAction: segment.clicked()

    BoxShadow {
        visible: segment.selected
        target: chip
        radius: chip.radius
        shadow: ({ y: 1, blur: 3, spread: 0, color: Qt.rgba(0, 0, 0, 0.13) })
    }
    Rectangle {
        id: chip
        anchors.fill: parent
        radius: segment.chipRadius
        color: segment.selected ? Theme.white : area.pressed ? Theme.pressTint
            : area.containsMouse ? Theme.hoverTint : "transparent"
        Behavior on color { ColorAnimation { duration: 150 } }
    }
    Text {
        anchors.centerIn: parent
        text: segment.label
        font.family: Theme.fontSans
        font.pixelSize: segment.fontSize
        font.weight: segment.selected ? Theme.semiBold : Font.Medium
        color: segment.selected ? Theme.pageInk : Theme.muted
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: segment.clicked()
    }
}
