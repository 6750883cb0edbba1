import QtQuick
import Trellan

// One bucket's bar: the poor segment on top of the good one, from the bottom of the plot.
Item {
    id: column
    required property barView figures
    readonly property real barWidth: Math.min(46, width * 0.62)
    readonly property real goodHeight: figures.good * height

    BarSegment {
        x: (column.width - width) / 2
        width: column.barWidth
        height: column.goodHeight
        y: column.height - height
        color: Theme.ringGood
        rounded: column.figures.goodRounded
    }
    BarSegment {
        x: (column.width - width) / 2
        width: column.barWidth
        height: column.figures.poor * column.height
        y: column.height - column.goodHeight - height
        color: Theme.ringPoor
        rounded: column.figures.poorRounded
    }
}
