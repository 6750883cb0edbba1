import QtQuick
import Trellan

// A slider's 16 px white knob with its soft shadow.
Item {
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
        border.color: Theme.border
        border.width: 1
    }
}
