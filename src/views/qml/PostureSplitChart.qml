import QtQuick
import QtQuick.Layouts
import Trellan

// Good and poor time per bucket as stacked bars on a whole-hour scale.
Item {
    id: chart
    required property splitView figures
    required property real plotHeight
    implicitHeight: plotHeight + 8 + labels.implicitHeight

    ChartAxis {
        id: axis
        width: chart.width
        height: chart.plotHeight
        ticks: chart.figures.ticks
    }
    RowLayout {
        id: bars
        x: 48
        width: chart.width - 48
        height: chart.plotHeight
        spacing: 8
        visible: chart.figures.message === ""
        Repeater {
            model: chart.figures.bars
            delegate: SplitBarColumn {
                id: bar
                required property barView modelData
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                figures: bar.modelData
                Accessible.role: Accessible.StaticText
                Accessible.name: bar.modelData.label
            }
        }
    }
    Text {
        visible: chart.figures.message !== ""
        x: 48
        width: chart.width - 48
        height: chart.plotHeight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: chart.figures.message
        font.family: Theme.fontSans
        font.pixelSize: 13
        color: Theme.subtle
        // The grid line through the middle stops short of the message.
        Rectangle {
            z: -1
            anchors.centerIn: parent
            width: parent.contentWidth + 24
            height: parent.contentHeight + 8
            color: Theme.white
        }
    }
    ChartLabels {
        id: labels
        x: 48
        y: chart.plotHeight + 8
        width: chart.width - 48
        texts: chart.figures.labels
    }
}
