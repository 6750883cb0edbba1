import QtQuick
import Trellan

// A 22 px round badge: a green tick on cream when the row is fine, a red cross on the poor
// tint when it is not.
Rectangle {
    id: badge
    required property bool ok
    implicitWidth: 22
    implicitHeight: 22
    radius: 11
    color: ok ? Theme.cream : Theme.poorTint
    border.color: ok ? Theme.border : "transparent"
    border.width: 1

    Text {
        anchors.centerIn: parent
        text: badge.ok ? "✓" : "✕"
        font.family: Theme.fontSans
        font.pixelSize: 12
        font.bold: true
        color: badge.ok ? Theme.good : Theme.alert
    }
}
