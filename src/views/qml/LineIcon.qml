import QtQuick
import QtQuick.Shapes
import Trellan

// One outline glyph drawn from an SVG path on a 24 x 24 grid.
Item {
    id: icon
    required property string glyph
    property color color: Theme.ink
    property real strokeWidth: 1.8
    property bool filled: false
    implicitWidth: 24
    implicitHeight: 24

    Shape {
        anchors.centerIn: parent
        width: 24
        height: 24
        scale: Math.min(icon.width, icon.height) / 24
        // Multisampled on a GPU; in software a layer keeps the shape as first drawn.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        ShapePath {
            strokeColor: icon.filled ? "transparent" : icon.color
            strokeWidth: icon.strokeWidth
            fillColor: icon.filled ? icon.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon.glyph }
        }
    }
}
