import QtQuick
import Trellan

// A further issue: a rule above, the label on the left and its duration on the right.
Item {
    id: line
    required property string label
    required property string duration
    implicitHeight: 1 + 10 + labelText.implicitHeight
    Rectangle { width: line.width; height: 1; color: Theme.hairline }
    Text {
        id: labelText
        y: 11
        width: line.width - durationText.implicitWidth - 12
        elide: Text.ElideRight
        text: line.label
        font.family: Theme.fontSans
        font.pixelSize: 14
        color: Theme.body
    }
    Text {
        id: durationText
        anchors.right: parent.right
        anchors.baseline: labelText.baseline
        text: line.duration
        font.family: Theme.fontMono
        font.pixelSize: 12
        color: Theme.subtle
    }
}
