import QtQuick
import Trellan

// A step's heading, centred.
Text {
    width: parent ? parent.width : implicitWidth
    horizontalAlignment: Text.AlignHCenter
    wrapMode: Text.Wrap
    bottomPadding: 9
    font.family: Theme.fontSans
    font.pixelSize: 23
    font.weight: Theme.semiBold
    font.letterSpacing: -0.575
    color: Theme.pageInk
}
