import QtQuick
import Trellan
import QtQuick.Shapes

// A turning orange arc on a light track.
Item {
    id: spinner
    implicitWidth: 16
    implicitHeight: 16

    Shape {
        anchors.fill: parent
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 800
            loops: Animation.Infinite
        }
        ShapePath {
            strokeColor: Theme.orange
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: spinner.width / 2 - 1
                radiusY: spinner.height / 2 - 1
                startAngle: 0
                sweepAngle: 270
            }
        }
    }
}
