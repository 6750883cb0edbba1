import QtQuick
import Qt5Compat.GraphicalEffects
import Trellan

// Display text over the camera picture: white on a dark halo with a coloured glow.
Item {
    id: glowText
    required property string text
    property int pixelSize: 34
    property color glowColor: Qt.rgba(1, 107 / 255, 107 / 255, 0.35)
    property real haloOpacity: 0.65
    property real haloBlur: 20
    property real glowBlur: 40
    property real lineHeight: 1
    property real maximumWidth: 0  // 0: one line
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Text {
        id: label
        width: glowText.maximumWidth > 0 ? Math.min(implicitWidth, glowText.maximumWidth) : implicitWidth
        text: glowText.text
        font.family: Theme.fontDisplay
        font.pixelSize: glowText.pixelSize
        font.letterSpacing: glowText.pixelSize * 0.02
        lineHeight: glowText.lineHeight
        horizontalAlignment: Text.AlignHCenter
        wrapMode: glowText.maximumWidth > 0 ? Text.WordWrap : Text.NoWrap
        color: "white"
        visible: false
    }
    Glow {
        anchors.fill: label
        source: label
        radius: glowText.glowBlur / 2
        samples: glowText.glowBlur + 1
        color: glowText.glowColor
        transparentBorder: true
    }
    DropShadow {
        anchors.fill: label
        source: label
        verticalOffset: 2
        radius: glowText.haloBlur / 2
        samples: glowText.haloBlur + 1
        color: Qt.rgba(0, 0, 0, glowText.haloOpacity)
        transparentBorder: true
    }
}
