import QtQuick
import QtQuick.Shapes
import Trellan

// The product mark: a white stroke and bar on a dark rounded square.
Rectangle {
    id: mark
    property int size: 38
    readonly property int glyph: Math.round(size * 0.58)
    width: size
    height: size
    radius: Math.round(size * 0.29)
    color: Theme.ink

    Item {
        // Drawn on a 100 x 100 grid.
        x: (mark.size - mark.glyph) / 2
        y: (mark.size - mark.glyph) / 2
        width: 100
        height: 100
        scale: mark.glyph / 100
        transformOrigin: Item.TopLeft
        Shape {
            anchors.fill: parent
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: "white"
                strokeWidth: 12.5
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathSvg { path: "M37,18 C26,36 50,52 37,82" }
            }
        }
        Rectangle { x: 56; y: 18; width: 13; height: 64; radius: 6.5; color: "white" }
    }
}
