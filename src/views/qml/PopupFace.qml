import QtQuick
import Trellan

// The white rounded face of a pop-up, with a border and a soft shadow.
Item {
    BoxShadow { target: face; radius: face.radius; shadow: Theme.shadowSoft }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 12
        color: Theme.white
        border.color: Theme.border
        border.width: 1
    }
}
