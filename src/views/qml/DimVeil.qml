import QtQuick
import Trellan

// Dims and blurs the camera picture under a pause glyph and a label.
Item {
    id: veil
    required property string label
    // Its picture is the camera's, blurred.
    required property MonitorModel monitor
    // How tall the glyph and label stand in the middle: a warning shown over the veil goes
    // below them.
    readonly property real markHeight: mark.height
    onVisibleChanged: if (visible) fadeIn.restart()
    Component.onCompleted: if (visible) fadeIn.restart()
    NumberAnimation { id: fadeIn; target: veil; property: "opacity"; from: 0; to: 1; duration: Theme.fadeBgMs; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }

    LiveView {
        anchors.fill: parent
        monitor: veil.monitor
        blurRadius: 16
    }
    Rectangle { anchors.fill: parent; color: Theme.scrim }
    // Takes the clicks meant for the camera picture.
    MouseArea { anchors.fill: parent }

    Column {
        id: mark
        anchors.centerIn: parent
        spacing: 18
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 9
            Repeater {
                model: 2
                Rectangle { width: 10; height: 32; radius: 5; color: Theme.cream }
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: veil.label
            font.family: Theme.fontSans
            font.pixelSize: 17
            font.weight: Theme.semiBold
            font.letterSpacing: 17 * 0.01
            color: Theme.cream
        }
    }
}
