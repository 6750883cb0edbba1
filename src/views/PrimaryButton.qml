import QtQuick
import Trellan

// A fully rounded button: orange when primary, white with a border when not.
Rectangle {
    id: button
    required property string text
    property bool primary: true
    signal clicked()

    implicitWidth: label.implicitWidth + 40
    implicitHeight: 44
    radius: height / 2
    color: primary ? (area.pressed || area.containsMouse ? Theme.orangePress : Theme.orange)
                   : (area.containsMouse ? Theme.cream : Theme.white)
    border.color: primary ? "transparent" : Theme.border
    border.width: 1
    Accessible.role: Accessible.Button
    Accessible.name: text

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.family: Theme.fontSans
        font.pixelSize: 15
        font.weight: Font.DemiBold
        color: button.primary ? "white" : Theme.ink
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
