import QtQuick
import Trellan

// A white pill with a spinner and a short text, floating over the camera picture.
Item {
    id: banner
    required property string text
    property real leftPadding: 16
    property real rightPadding: 16
    property bool fades: true
    implicitWidth: pill.width
    implicitHeight: pill.height

    BoxShadow { target: pill; radius: pill.radius }
    Rectangle {
        id: pill
        width: row.implicitWidth + banner.leftPadding + banner.rightPadding
        height: row.implicitHeight + 18
        radius: height / 2
        color: Theme.white
        border.color: Theme.border
        border.width: 1
        Row {
            id: row
            x: banner.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            spacing: 11
            Spinner { anchors.verticalCenter: parent.verticalCenter }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: banner.text
                font.family: Theme.fontSans
                font.pixelSize: 13
                font.weight: Theme.semiBold
                font.letterSpacing: 13 * 0.01
                color: Theme.body
                wrapMode: Text.NoWrap
            }
        }
    }
    // Fades in each time it appears.
    onVisibleChanged: if (visible && fades) fadeIn.restart()
    Component.onCompleted: if (visible && fades) fadeIn.restart()
    NumberAnimation { id: fadeIn; target: banner; property: "opacity"; from: 0; to: 1; duration: Theme.fadeBgMs; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }
}
