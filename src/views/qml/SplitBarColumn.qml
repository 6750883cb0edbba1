import QtQuick
import Trellan

// One bucket's bar: the poor segment on top of the good one, from the bottom of the plot.
Item {
    id: column
    required property real goodPx
    required property real poorPx
    required property string roundedTop  // "good", "poor" or ""
    readonly property real barWidth: Math.min(46, width * 0.62)

    BarSegment {
        x: (column.width - width) / 2
        width: column.barWidth
        height: column.goodPx
        y: column.height - height
        color: Theme.ringGood
        rounded: column.roundedTop === "good"
    }
    BarSegment {
        x: (column.width - width) / 2
        width: column.barWidth
        height: column.poorPx
        y: column.height - column.goodPx - height
        color: Theme.ringPoor
        rounded: column.roundedTop === "poor"
    }
}
