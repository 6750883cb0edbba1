import QtQuick
import Trellan

// A settings row's button: white with a border, or the orange primary one.
Rectangle {
    id: button
    required property string text
    property bool primary: false
    signal clicked()

    implicitWidth: label.implicitWidth + 28
    implicitHeight: label.implicitHeight + 18
    radius: 9
    opacity: enabled ? 1 : 0.6
    color: primary ? (area.containsMouse && enabled ? Theme.orangePress : Theme.orange)
                   : (area.containsMouse && enabled ? Theme.warm : Theme.white)
    border.width: 1
    border.color: primary ? Theme.orange : Theme.border
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) button.clicked()
    activeFocusOnTab: true
    Keys.onReturnPressed: if (enabled) button.clicked()
    Keys.onEnterPressed: if (enabled) button.clicked()
    Keys.onSpacePressed: if (enabled) button.clicked()
    FocusRing { cornerRadius: 9 }

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.family: Theme.fontSans
        font.pixelSize: 13
        font.weight: Theme.semiBold
        color: button.primary ? Theme.white : Theme.body
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        enabled: button.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
