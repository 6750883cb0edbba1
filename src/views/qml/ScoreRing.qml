import QtQuick
import QtQuick.Shapes
import Trellan

// Today's average score in a ring: poor time as the track, good time as the arc from twelve
// o'clock, clockwise.
Item {
    id: ring
    property int score: 0
    property real goodPercent: 0
    property bool empty: true
    implicitWidth: 150
    implicitHeight: 150
    Accessible.role: Accessible.Indicator
    Accessible.name: "Score " + score

    property real sweep: empty ? 0 : 360 * goodPercent / 100
    Behavior on sweep { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }

    Shape {
        anchors.fill: parent
        // Multisampled on a GPU; in software a layer keeps the shape as first drawn.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        ShapePath {
            strokeColor: ring.empty ? Theme.ringTrack : Theme.ringPoor
            strokeWidth: 16
            fillColor: "transparent"
            PathAngleArc { centerX: 75; centerY: 75; radiusX: 67; radiusY: 67; startAngle: 0; sweepAngle: 360 }
        }
        ShapePath {
            strokeColor: ring.sweep > 0 ? Theme.ringGood : "transparent"
            strokeWidth: 16
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: 75
                centerY: 75
                radiusX: 67
                radiusY: 67
                startAngle: -90
                sweepAngle: ring.sweep
            }
        }
    }
    Column {
        anchors.centerIn: parent
        spacing: 4
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: ring.score
            lineHeightMode: Text.FixedHeight
            lineHeight: Theme.lineHeight(font.pixelSize, 1)
            font.family: Theme.fontSans
            font.pixelSize: 40
            font.weight: Theme.semiBold
            font.letterSpacing: -1.2
            color: Theme.ink
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "SCORE"
            font.family: Theme.fontMono
            font.pixelSize: 10
            font.weight: Theme.semiBold
            font.letterSpacing: 0.8
            color: Theme.subtle
        }
    }
}
