import QtQuick
import Qt5Compat.GraphicalEffects

// Shows its content clipped to a rounded rectangle. The content is drawn through a mask, so
// it takes no pointer input: put mouse areas outside.
Item {
    id: clip
    property real radius: 16
    default property alias content: inner.data

    Item {
        id: inner
        anchors.fill: parent
        visible: false
    }
    Rectangle {
        id: mask
        anchors.fill: parent
        radius: clip.radius
        visible: false
    }
    OpacityMask {
        anchors.fill: parent
        source: inner
        maskSource: mask
    }
}
