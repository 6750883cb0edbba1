import QtQuick
import QtQuick.Shapes
import Trellan

// The welcome step's mark, drawn at 1080 px and scaled into place: a dark rounded square with
// a soft white glow, the curve and the bar, each animated by the welcome motion.
Item {
    id: logo
    required property WelcomeMotion motion
    width: 1080
    height: 1080

    Rectangle {
        id: square
        anchors.fill: parent
        radius: 22 * 10.8
        color: "#1C1815"
    }
    // The glow, clipped to the square.
    Shape {
        anchors.fill: parent
        opacity: logo.motion.glowOpacity
        ShapePath {
            strokeColor: "transparent"
            fillGradient: RadialGradient {
                centerX: 540
                centerY: 540 - 0.08 * 1080
                centerRadius: 0.58 * 1080
                focalX: 540
                focalY: 540 - 0.08 * 1080
                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.18) }
                GradientStop { position: 1; color: Qt.rgba(1, 1, 1, 0) }
            }
            PathSvg { path: "M 237.6 0 H 842.4 A 237.6 237.6 0 0 1 1080 237.6 V 842.4 A 237.6 237.6 0 0 1 842.4 1080 H 237.6 A 237.6 237.6 0 0 1 0 842.4 V 237.6 A 237.6 237.6 0 0 1 237.6 0 Z" }
        }
    }
    Item {
        // The glyph on a 100 x 100 grid, 0.58 of the square, grown from its centre.
        anchors.centerIn: parent
        width: 100
        height: 100
        scale: 1080 * 0.58 / 100 * logo.motion.glyphScale
        Shape {
            anchors.fill: parent
            opacity: logo.motion.curveOpacity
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
        Rectangle {
            x: 56 + logo.motion.barOffsetX / (1080 * 0.58 / 100)
            y: 18
            width: 13
            height: 64
            radius: 6.5
            color: "white"
            opacity: logo.motion.barOpacity
        }
    }
}
