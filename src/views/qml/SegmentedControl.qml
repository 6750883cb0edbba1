import QtQuick
import Trellan

// Pills on a cream track; the selected one is white with a border and a faint shadow.
Rectangle {
    id: control
    required property var labels
    property int currentIndex: 0
    property string name
    signal activated(int index)

    implicitWidth: row.implicitWidth + 6
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: Theme.cream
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
        id: row
        x: 3
        y: 3
        spacing: 2
        RangePill { label: control.labels[0] ?? ""; selected: control.currentIndex === 0; onClicked: control.activated(0) }
        RangePill { label: control.labels[1] ?? ""; selected: control.currentIndex === 1; onClicked: control.activated(1) }
        RangePill { label: control.labels[2] ?? ""; selected: control.currentIndex === 2; onClicked: control.activated(2) }
    }
}
