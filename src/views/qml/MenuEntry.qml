import QtQuick
import Trellan

// One entry of a themed pop-up menu: cream under the pointer or the keyboard's focus.
Rectangle {
    id: entry
    required property string text
    signal triggered()
    implicitWidth: label.implicitWidth + 28
    implicitHeight: label.implicitHeight + 16
    radius: 8
    color: area.containsMouse || activeFocus ? Theme.cream : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.MenuItem
    Accessible.name: text
    Accessible.onPressAction: entry.triggered()
    Keys.onReturnPressed: entry.triggered()
    Keys.onEnterPressed: entry.triggered()
    Keys.onSpacePressed: entry.triggered()
    Keys.onDownPressed: entry.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onUpPressed: entry.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)

    Text {
        id: label
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        text: entry.text
        font.family: Theme.fontSans
        font.pixelSize: 14
        color: Theme.body
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: entry.triggered()
    }
}
