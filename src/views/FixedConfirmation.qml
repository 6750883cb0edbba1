import QtQuick
import Trellan
import QtQuick.Shapes

// The green check and "Nice — that's better."
Column {
    id: confirmation
    spacing: 18
    opacity: 0
    Component.onCompleted: { opacity = 1; pop.start(); draw.start() }
    Behavior on opacity { NumberAnimation { duration: Theme.fadeBgMs } }

    Rectangle {
        id: disc
        anchors.horizontalCenter: parent.horizontalCenter
        width: 84
        height: 84
        radius: 42
        color: Theme.good
        scale: 0
        NumberAnimation on scale {
            id: pop
            running: false
            from: 0
            to: 1
            duration: 500
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
        }
        Shape {
            anchors.centerIn: parent
            width: 52
            height: 52
            scale: 46 / 52
            ShapePath {
                id: tick
                strokeColor: "white"
                strokeWidth: 5
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                strokeStyle: ShapePath.DashLine
                dashPattern: [8, 8]
                dashOffset: 8
                PathSvg { path: "M14 27 L22 35 L38 17" }
            }
            SequentialAnimation {
                id: draw
                running: false
                PauseAnimation { duration: 120 }
                NumberAnimation { target: tick; property: "dashOffset"; from: 8; to: 0; duration: 450 }
            }
        }
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Nice — that's better."
        font.family: Theme.fontDisplay
        font.pixelSize: 28
        font.letterSpacing: 28 * 0.02
        color: "white"
        style: Text.Raised
        styleColor: Qt.rgba(0, 0, 0, 0.6)
    }
}
