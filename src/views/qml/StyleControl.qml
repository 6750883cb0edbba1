import QtQuick
import Trellan

// A choice of a few, as the coaching style control shows it: equal segments on a sand track,
// the selected one a raised white chip.
Rectangle {
    id: control
    required property var labels  // one equal segment each
    property string name
    property int currentIndex: 0
    property real fontSize: 13.5
    property real segmentPadding: 9
    property real trackRadius: 12
    property real segmentRadius: 9
    property real trackPadding: 4
    property real gap: 3
    signal activated(int index)

    implicitHeight: fontSize * 1.3 + 2 * segmentPadding + 2 * trackPadding
    radius: trackRadius
    color: Theme.sand
    Accessible.role: Accessible.PageTabList
    Accessible.name: name
    // One stop for Tab; the arrows choose the next or previous option at once.
    activeFocusOnTab: true
    Keys.onLeftPressed: if (currentIndex > 0) activated(currentIndex - 1)
    Keys.onRightPressed: if (currentIndex < labels.length - 1) activated(currentIndex + 1)
    Keys.onUpPressed: if (currentIndex > 0) activated(currentIndex - 1)
    Keys.onDownPressed: if (currentIndex < labels.length - 1) activated(currentIndex + 1)
    FocusRing { cornerRadius: control.radius }

    Row {
        id: segments
        anchors.fill: parent
        anchors.margins: control.trackPadding
        spacing: control.gap
        readonly property int count: Math.max(1, control.labels.length)
        readonly property real segmentWidth: (width - (count - 1) * control.gap) / count
        Repeater {
            model: control.labels
            delegate: StyleSegment {
                required property string modelData
                required property int index
                width: segments.segmentWidth
                height: segments.height
                label: modelData
                selected: control.currentIndex === index
                fontSize: control.fontSize
                chipRadius: control.segmentRadius
                onClicked: control.activated(index)
            }
        }
    }
}
