import QtQuick
import Trellan

// The accent ring around the control that holds the keyboard's focus. It shows only while the
// keyboard is in use, so pointer users never see it.
Rectangle {
    id: ring
    // What the ring follows; by default its parent holding the focus.
    property bool shown: parent ? parent.activeFocus : false
    property real gap: 3
    property real cornerRadius: 0
    anchors.fill: parent
    anchors.margins: -gap
    radius: cornerRadius + gap
    color: "transparent"
    border.color: Theme.orange
    border.width: 2
    visible: shown && FocusCue.keyboard
}
