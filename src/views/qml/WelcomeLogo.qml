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
        color: Theme.markSquare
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
    MarkGlyph {
        // 0.58 of the square, grown from its centre.
        anchors.centerIn: parent
        scale: 1080 * 0.58 / 100 * logo.motion.glyphScale
        curveOpacity: logo.motion.curveOpacity
        barOpacity: logo.motion.barOpacity
        barOffset: logo.motion.barOffsetX / (1080 * 0.58 / 100)
    }
}
