import QtQuick
import QtQuick.Shapes
import Trellan

// A cream ring whose top quarter is orange, turning once a second.
Item {
    id: spinner
    property real ringWidth: 2
    implicitWidth: 14
    implicitHeight: 14

    Shape {
        anchors.fill: parent
        // Multisampled on a GPU; in software a layer keeps the shape as first drawn.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        RotationAnimation on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            // Turning only where it can be seen: a hidden spinner (or one in a window closed
            // to the tray) would otherwise wake the program every display frame all day.
            running: spinner.visible && spinner.Window.visibility !== Window.Hidden
        }
        ShapePath {
            strokeColor: Theme.cream
            strokeWidth: spinner.ringWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: (spinner.width - spinner.ringWidth) / 2
                radiusY: (spinner.height - spinner.ringWidth) / 2
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            strokeColor: Theme.orange
            strokeWidth: spinner.ringWidth
            fillColor: "transparent"
            PathAngleArc {
                centerX: spinner.width / 2
                centerY: spinner.height / 2
                radiusX: (spinner.width - spinner.ringWidth) / 2
                radiusY: (spinner.height - spinner.ringWidth) / 2
                startAngle: -135
                sweepAngle: 90
            }
        }
    }
}
