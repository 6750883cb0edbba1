import QtQuick
import Trellan

// The flow's orange pill button: at most 300 px wide, full width below that.
Rectangle {
    id: button
    property string text
    property bool arrow: false  // a white right arrow instead of the text
    property string accessibleName: text
    signal clicked()

    width: Math.min(300, parent ? parent.width : 300)
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    implicitHeight: label.implicitHeight + 26
    radius: height / 2
    opacity: enabled ? 1 : 0.55
    color: area.containsMouse && enabled ? Theme.orangePress : Theme.orange
    Behavior on color { ColorAnimation { duration: 180 } }
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: press()
    activeFocusOnTab: true
    Keys.onReturnPressed: press()
    Keys.onEnterPressed: press()
    Keys.onSpacePressed: press()
    // Only a button the user can see and use acts, whichever way it is pressed.
    function press() {
        if (enabled && visible && opacity > 0.5) clicked()
    }
    FocusRing { cornerRadius: button.radius }

    Text {
        id: label
        visible: !button.arrow
        anchors.centerIn: parent
        text: button.text
        font.family: Theme.fontSans
        font.pixelSize: 14
        font.weight: Theme.semiBold
        color: Theme.white
    }
    LineIcon {
        visible: button.arrow
        anchors.centerIn: parent
        width: 18
        height: 18
        glyph: "M5 12h14 M13 6l6 6l-6 6"
        color: Theme.white
        strokeWidth: 2.2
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
