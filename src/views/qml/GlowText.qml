import QtQuick
import Trellan

// Display text over the camera picture: white on a dark halo with a coloured glow.
Item {
    id: glowText
    required property string text
    property int pixelSize: 34
    property string fontFamily: Theme.fontDisplay
    property int fontWeight: Font.Normal
    property real letterSpacing: pixelSize * 0.02
    property color color: "white"
    property color glowColor: Qt.rgba(1, 107 / 255, 107 / 255, 0.35)
    property real haloOpacity: 0.65
    property real haloBlur: 20
    property real glowBlur: 40
    property real lineHeight: 0  // a multiple of the pixel size; 0: the font's own
    property real maximumWidth: 0  // 0: one line
    implicitWidth: label.textWidth
    implicitHeight: label.textHeight

    GlowLabel {
        id: label
        x: -margin
        y: -margin
        width: textWidth + 2 * margin
        height: textHeight + 2 * margin
        text: glowText.text
        fontFamily: glowText.fontFamily
        fontWeight: glowText.fontWeight
        pixelSize: glowText.pixelSize
        letterSpacing: glowText.letterSpacing
        lineHeight: glowText.lineHeight
        maximumWidth: glowText.maximumWidth
        color: glowText.color
        haloColor: Qt.rgba(0, 0, 0, glowText.haloOpacity)
        haloBlur: glowText.haloBlur
        haloOffsetY: 2
        glowColor: glowText.glowColor
        glowBlur: glowText.glowBlur
    }
}
