import QtQuick
import QtQuick.Shapes

// The product mark's glyph on its 100 x 100 grid: a white curved stroke and a white bar. The
// welcome animation moves and fades the two parts.
Item {
    id: glyph
    property real curveOpacity: 1
    property real barOpacity: 1
    property real barOffset: 0  // in grid units
    width: 100
    height: 100

    Shape {
        anchors.fill: parent
        opacity: glyph.curveOpacity
        // Multisampled on a GPU; in software a layer keeps the shape as first drawn.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        ShapePath {
            strokeColor: "white"
            strokeWidth: 12.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathSvg { path: "M37,18 C26,36 50,52 37,82" }
        }
    }
    Rectangle {
        x: 56 + glyph.barOffset
        y: 18
        width: 13
        height: 64
        radius: 6.5
        color: "white"
        opacity: glyph.barOpacity
    }
}
