import QtQuick
import Trellan

// A step's lead line, centred, at most 400 px wide.
Text {
    width: Math.min(400, parent ? parent.width : 400)
    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    lineHeight: 1.55
    font.family: Theme.fontSans
    font.pixelSize: 15
    color: Theme.muted
}
