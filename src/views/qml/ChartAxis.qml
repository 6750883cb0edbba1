import QtQuick
import Trellan

// A chart's tick labels and grid lines: labels right-aligned in a 40 px column, centred on
// their lines; the lines run under the plot, 8 px to the right of the column. The axis is as
// wide as the column and the plot together.
Item {
    id: axis
    required property var ticks  // tickView values

    Repeater {
        model: axis.ticks
        delegate: Item {
            id: tick
            required property tickView modelData
            width: parent ? parent.width : 0
            y: tick.modelData.fromTop * (parent ? parent.height : 0)
            Text {
                width: 40
                y: -implicitHeight / 2
                horizontalAlignment: Text.AlignRight
                text: tick.modelData.text
                font.family: Theme.fontMono
                font.pixelSize: 10
                color: Theme.subtle
            }
            Rectangle {
                x: 48
                y: -0.5
                width: tick.width - 48
                height: 1
                color: Theme.hairline
            }
        }
    }
}
