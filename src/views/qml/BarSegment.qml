import QtQuick
import Trellan

// A part of a chart bar; the upper drawn part has rounded top corners only.
Item {
    id: segment
    property color color
    property bool rounded: false
    visible: height > 0
    clip: true
    Rectangle {
        width: segment.width
        // The lower corners fall outside the clip: only the top is rounded.
        height: segment.height + (segment.rounded ? 5 : 0)
        radius: segment.rounded ? 5 : 0
        color: segment.color
    }
}
