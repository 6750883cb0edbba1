import QtQuick
import Trellan

// A step's lead line, centred, at most 400 px wide.
Text {
    width: Math.min(400, parent ? parent.width : 400)
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    // No lone word on a last line where a narrower measure avoids it.
    readonly property real measure: ThemeFonts.balancedWidth(text, font, width)
    leftPadding: (width - measure) / 2
    rightPadding: (width - measure) / 2
    lineHeightMode: Text.FixedHeight
    lineHeight: Theme.lineHeight(font.pixelSize, 1.55)
    font.family: Theme.fontSans
    font.pixelSize: 15
    color: Theme.muted
}
