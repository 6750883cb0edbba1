import QtQuick
import QtQuick.Controls.Basic
import Trellan

// A small dark label naming an icon-only button, above it, kept inside the window.
ToolTip {
    id: tip
    delay: 600
    margins: 8
    topPadding: 6
    bottomPadding: 6
    leftPadding: 10
    rightPadding: 10
    contentItem: Text {
        text: tip.text
        font.family: Theme.fontSans
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Theme.white
    }
    background: Rectangle {
        radius: 8
        color: Theme.ink
    }
}
