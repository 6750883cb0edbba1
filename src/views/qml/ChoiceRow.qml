import QtQuick
import Trellan

// One entry of a pick-one list: its name on the left, a round mark on the right that fills
// with orange when it is the one chosen.
Rectangle {
    id: row
    required property string label
    property bool selected: false
    property bool ruled: false
    // The list's keyboard cursor is on this row.
    property bool keyed: false
    signal picked()

    implicitHeight: 44
    color: area.containsMouse || (keyed && FocusCue.keyboard) ? Theme.warm : "transparent"
    Accessible.role: Accessible.RadioButton
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: row.picked()

    Rectangle {
        visible: row.ruled
        width: parent.width
        height: 1
        color: Theme.hairline
    }
    Text {
        anchors.left: parent.left
        anchors.right: mark.left
        anchors.leftMargin: 14
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.label
        elide: Text.ElideMiddle
        font.family: Theme.fontSans
        font.pixelSize: 14
        font.weight: row.selected ? Theme.semiBold : Font.Normal
        color: Theme.pageInk
    }
    Rectangle {
        id: mark
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: 18
        height: 18
        radius: 9
        color: Theme.white
        border.width: row.selected ? 5 : 1.5
        border.color: row.selected ? Theme.orange : "#D8D3C9"
        Behavior on border.width { NumberAnimation { duration: 150 } }
    }
    FocusRing { shown: row.keyed; gap: -2; cornerRadius: 8 }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.picked()
    }
}
