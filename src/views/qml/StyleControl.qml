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

    // Up to four segments; as many show as there are labels.
    Row {
        id: segments
        anchors.fill: parent
        anchors.margins: control.trackPadding
        spacing: control.gap
        readonly property int count: Math.max(1, Math.min(4, control.labels.length))
        readonly property real segmentWidth: (width - (count - 1) * control.gap) / count
        StyleSegment {
            visible: control.labels.length > 0
            width: segments.segmentWidth
            height: segments.height
            objectName: "styleSegment0"
            label: control.labels[0] ?? ""
            selected: control.currentIndex === 0
            fontSize: control.fontSize
            chipRadius: control.segmentRadius
            onClicked: control.activated(0)
        }
        StyleSegment {
            visible: control.labels.length > 1
            width: segments.segmentWidth
            height: segments.height
            objectName: "styleSegment1"
            label: control.labels[1] ?? ""
            selected: control.currentIndex === 1
            fontSize: control.fontSize
            chipRadius: control.segmentRadius
            onClicked: control.activated(1)
        }
        StyleSegment {
            visible: control.labels.length > 2
            width: segments.segmentWidth
            height: segments.height
            objectName: "styleSegment2"
            label: control.labels[2] ?? ""
            selected: control.currentIndex === 2
            fontSize: control.fontSize
            chipRadius: control.segmentRadius
            onClicked: control.activated(2)
        }
        StyleSegment {
            visible: control.labels.length > 3
            width: segments.segmentWidth
            height: segments.height
            objectName: "styleSegment3"
            label: control.labels[3] ?? ""
            selected: control.currentIndex === 3
            fontSize: control.fontSize
            chipRadius: control.segmentRadius
            onClicked: control.activated(3)
        }
    }
}
