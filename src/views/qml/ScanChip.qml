import QtQuick
import Trellan

// A tip of the scan step: a white pill with a small orange line icon.
Rectangle {
    id: chip
    required property string text
    required property string glyph
    implicitWidth: row.implicitWidth + 22
    implicitHeight: row.implicitHeight + 12
    radius: height / 2
    color: Theme.white
    border.color: Theme.border
    border.width: 1
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        LineIcon {
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            glyph: chip.glyph
            color: Theme.orange
            strokeWidth: 2.2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            font.family: Theme.fontSans
            font.pixelSize: 12
            color: Theme.body
        }
    }
}
