import QtQuick
import Trellan

// A caption over a figure, as in the today card.
Column {
    id: figure
    required property string caption
    required property string value
    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: caption + " " + value
    Text {
        text: figure.caption
        font.family: Theme.fontSans
        font.pixelSize: 13
        color: Theme.subtle
    }
    Text {
        text: figure.value
        font.family: Theme.fontSans
        font.pixelSize: 22
        font.weight: Theme.semiBold
        font.letterSpacing: -0.44
        color: Theme.ink
    }
}
