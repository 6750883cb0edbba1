import QtQuick
import Trellan

// A read-only value of a preset coaching style, with its caption.
Rectangle {
    id: tile
    required property string value
    required property string caption
    implicitHeight: column.implicitHeight + 26
    radius: 12
    color: Theme.white
    border.color: Theme.border
    border.width: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: value + ", " + caption

    Column {
        id: column
        x: 14
        y: 13
        width: tile.width - 28
        spacing: 4
        Text {
            text: tile.value
            font.family: Theme.fontSans
            font.pixelSize: 21
            font.weight: Font.Bold
            font.letterSpacing: -0.42
            color: Theme.pageInk
        }
        Text {
            width: parent.width
            text: tile.caption
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Theme.lineHeight(font.pixelSize, 1.35)
            font.family: Theme.fontSans
            font.pixelSize: 11
            color: Theme.muted
        }
    }
}
