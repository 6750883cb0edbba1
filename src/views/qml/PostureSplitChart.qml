import QtQuick
import QtQuick.Layouts
import Trellan

// Good and poor time per bucket as stacked bars on a whole-hour scale.
Item {
    id: chart
    required property var figures  // the dashboard model's `split`
    implicitHeight: 200 + 8 + labels.implicitHeight

    ChartAxis {
        id: axis
        width: chart.width
        ticks: chart.figures.ticks ?? []
    }
    RowLayout {
        id: bars
        x: 48
        width: chart.width - 48
        height: 200
        spacing: 8
        visible: !chart.figures.message
        Repeater {
            model: chart.figures.bars ?? []
            delegate: SplitBarColumn {
                id: bar
                required property var modelData
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1
                goodPx: bar.modelData.goodPx
                poorPx: bar.modelData.poorPx
                roundedTop: bar.modelData.roundedTop
                Accessible.role: Accessible.StaticText
                Accessible.name: bar.modelData.label
            }
        }
    }
    Text {
        visible: !!chart.figures.message
        x: 48
        width: chart.width - 48
        height: 200
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: chart.figures.message ?? ""
        font.family: Theme.fontSans
        font.pixelSize: 13
        color: Theme.subtle
    }
    ChartLabels {
        id: labels
        x: 48
        y: 208
        width: chart.width - 48
        texts: (chart.figures.bars ?? []).map(b => b.label)
    }
}
