import QtQuick
import QtQuick.Shapes
import Trellan

// The green check that pops in and draws itself, over "Nice — that's better."
Column {
    id: confirmation
    // The main window's sizes; the nudge card uses a smaller set.
    property real discSize: 84
    property real checkSize: 46
    property real ringWidth: 10
    property real shadowY: 10
    property real shadowBlur: 34
    property int textSize: 28
    property real textHaloBlur: 20
    property real textGlowBlur: 40
    spacing: 18
    // Pops and draws afresh each time it appears.
    function appear() {
        fadeIn.restart()
        pop.restart()
        draw.restart()
    }
    // Whether it is on screen; inside a masked card it cannot tell that from its visibility.
    property bool shown: visible
    onShownChanged: if (shown) appear()
    Component.onCompleted: if (shown) appear()
    NumberAnimation { id: fadeIn; target: confirmation; property: "opacity"; from: 0; to: 1; duration: Theme.fadeBgMs; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: confirmation.discSize
        height: confirmation.discSize
        Item {
            id: badge
            anchors.fill: parent
            scale: 0.3
            opacity: 0
            SoftShadow {
                x: -reach
                y: confirmation.shadowY - reach
                width: parent.width + 2 * reach
                height: parent.height + 2 * reach
                blur: confirmation.shadowBlur
                boxRadius: parent.width / 2
                color: Qt.rgba(31 / 255, 138 / 255, 91 / 255, 0.45)
            }
            Rectangle {
                anchors.centerIn: parent
                width: parent.width + 2 * confirmation.ringWidth
                height: width
                radius: width / 2
                color: Qt.rgba(31 / 255, 138 / 255, 91 / 255, 0.16)
            }
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: Theme.good
            }
            Shape {
                // The check on a 52 x 52 grid.
                anchors.centerIn: parent
                width: 52
                height: 52
                scale: confirmation.checkSize / 52
                // Multisampled on a GPU; in software a layer keeps the shape as first drawn.
                layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                layer.samples: 4
                ShapePath {
                    id: tick
                    strokeColor: "white"
                    strokeWidth: 5
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    joinStyle: ShapePath.RoundJoin
                    strokeStyle: ShapePath.DashLine
                    // Dash lengths count in stroke widths: 8 x 5 = 40 px.
                    dashPattern: [8, 8]
                    dashOffset: 8
                    PathSvg { path: "M14 27 L22 35 L38 17" }
                }
            }
        }
        SequentialAnimation {
            id: pop
            running: false
            ParallelAnimation {
                NumberAnimation { target: badge; property: "opacity"; from: 0; to: 1; duration: Theme.checkPopMs * 0.6 }
                NumberAnimation { target: badge; property: "scale"; from: 0.3; to: 1; duration: Theme.checkPopMs; easing.type: Easing.Bezier; easing.bezierCurve: Theme.popCurve }
            }
        }
        SequentialAnimation {
            id: draw
            running: false
            PauseAnimation { duration: Theme.checkDrawDelayMs }
            NumberAnimation { target: tick; property: "dashOffset"; from: 8; to: 0; duration: Theme.checkDrawMs; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }
        }
    }
    GlowText {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "Nice — that's better."
        pixelSize: confirmation.textSize
        haloOpacity: 0.6
        haloBlur: confirmation.textHaloBlur
        glowBlur: confirmation.textGlowBlur
        glowColor: Qt.rgba(31 / 255, 138 / 255, 91 / 255, 0.40)
    }
}
