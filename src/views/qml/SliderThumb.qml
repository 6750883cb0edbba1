import QtQuick
import Trellan

// A slider's 16 px white knob with its soft shadow.
Item {
    id: knob
    // Under the pointer its edge takes the accent; held, it grows a little.
    property bool hovered: false
    property bool pressed: false
    scale: pressed ? 1.15 : 1
    Behavior on scale { NumberAnimation { duration: 100 } }
    implicitWidth: 16
    implicitHeight: 16
    BoxShadow {
        target: thumb
        radius: 8
        shadow: Theme.shadowSoft
    }
    Rectangle {
        id: thumb
        anchors.fill: parent
        radius: 8
        color: Theme.white
        border.color: knob.hovered || knob.pressed ? Theme.orange : Theme.border
        border.width: 1
    }
}
