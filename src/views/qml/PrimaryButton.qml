import QtQuick
import Trellan

// A fully rounded button: orange and white text when primary, white with a border and body
// text when secondary; pressed it moves down a pixel.
Item {
    id: button
    required property string text
    property bool primary: true
    // A confirmed action: green text on the success tint.
    property bool confirmed: false
    property real horizontalPadding: 28
    property real verticalPadding: 12
    property int fontSize: 15
    signal clicked()

    implicitWidth: label.implicitWidth + 2 * horizontalPadding
    implicitHeight: label.implicitHeight + 2 * verticalPadding
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) button.clicked()
    activeFocusOnTab: true
    Keys.onReturnPressed: if (enabled) button.clicked()
    Keys.onEnterPressed: if (enabled) button.clicked()
    Keys.onSpacePressed: if (enabled) button.clicked()
    FocusRing { cornerRadius: button.height / 2 }

    Rectangle {
        id: face
        width: button.width
        height: button.height
        y: area.pressed ? 1 : 0
        radius: height / 2
        color: button.confirmed ? Theme.goodTint
             : button.primary ? (area.containsMouse ? Theme.orangePress : Theme.orange)
             : (area.containsMouse ? Theme.warm : Theme.white)
        border.color: button.primary || button.confirmed ? "transparent" : Theme.border
        border.width: 1
        Behavior on color { ColorAnimation { duration: 200 } }
        Behavior on y { NumberAnimation { duration: 100 } }
        Text {
            id: label
            anchors.centerIn: parent
            text: button.text
            font.family: Theme.fontSans
            font.pixelSize: button.fontSize
            font.weight: Theme.semiBold
            color: button.confirmed ? Theme.good : button.primary ? "white" : Theme.body
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.enabled
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
