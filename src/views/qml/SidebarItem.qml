import QtQuick
import Trellan

// A full-width page button of the settings sidebar, led by its line icon.
Rectangle {
    id: item
    required property string label
    required property string glyph
    property bool current: false
    signal clicked()

    implicitHeight: row.implicitHeight + 18
    radius: 9
    color: current ? Theme.orange : (area.containsMouse ? Theme.hoverTint
                                                        : "transparent")
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: item.clicked()
    Accessible.checkable: true
    Accessible.checked: current
    activeFocusOnTab: true
    Keys.onReturnPressed: item.clicked()
    Keys.onEnterPressed: item.clicked()
    Keys.onSpacePressed: item.clicked()
    FocusRing { cornerRadius: 9 }

    Row {
        id: row
        x: 11
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        LineIcon {
            width: 17
            height: 17
            anchors.verticalCenter: parent.verticalCenter
            glyph: item.glyph
            color: item.current ? Theme.white : Theme.body
            strokeWidth: 1.7
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: item.label
            font.family: Theme.fontSans
            font.pixelSize: 14
            font.weight: item.current ? Theme.semiBold : Font.Normal
            color: item.current ? Theme.white : Theme.body
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: item.clicked()
    }
}
