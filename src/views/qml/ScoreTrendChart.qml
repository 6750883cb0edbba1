import QtQuick
import QtQuick.Shapes
import Trellan

// The average score per bucket on a fixed 0-100% axis: an orange line through the scored
// points, a dot on each, and the dashed average.
Item {
    id: chart
    required property var figures  // the dashboard model's `trend`
    readonly property real plotWidth: width - 48
    readonly property var points: figures.points ?? []
    readonly property var line: figures.line ?? []
    readonly property bool hasAverage: figures.averageY !== undefined && figures.averageY !== null
    implicitHeight: 200 + 8 + labels.implicitHeight

    ChartAxis {
        width: chart.width
        ticks: chart.figures.ticks ?? []
    }
    Item {
        id: plot
        x: 48
        width: chart.plotWidth
        height: 200
        visible: !chart.figures.message

        Shape {
            anchors.fill: parent
            visible: chart.hasAverage
            ShapePath {
                strokeColor: Theme.subtle
                strokeWidth: 1
                strokeStyle: ShapePath.DashLine
                dashPattern: [4, 4]
                fillColor: "transparent"
                startX: 0
                startY: Math.round((chart.figures.averageY ?? 0) * 200) + 0.5
                PathLine { x: plot.width; y: Math.round((chart.figures.averageY ?? 0) * 200) + 0.5 }
            }
        }
        Text {
            visible: chart.hasAverage
            x: 2
            y: (chart.figures.averageY ?? 0) * 200 - implicitHeight - 1
            text: "avg"
            font.family: Theme.fontMono
            font.pixelSize: 10
            color: Theme.muted
        }
        Shape {
            anchors.fill: parent
            visible: chart.line.length > 1
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: Theme.orange
                strokeWidth: 2
                fillColor: "transparent"
                joinStyle: ShapePath.RoundJoin
                capStyle: ShapePath.RoundCap
                PathPolyline {
                    path: chart.line.map(p => Qt.point(p.x * plot.width, p.y * plot.height))
                }
            }
        }
        Repeater {
            model: chart.points
            delegate: Rectangle {
                id: dot
                required property var modelData
                visible: dot.modelData.y !== undefined
                x: dot.modelData.x * (parent ? parent.width : 0) - 4.5
                y: (dot.modelData.y ?? 0) * 200 - 4.5
                width: 9
                height: 9
                radius: 4.5
                color: Theme.orange
                border.color: Theme.white
                border.width: 2
            }
        }
    }
    Text {
        visible: !!chart.figures.message
        x: 48
        width: chart.plotWidth
        height: 200
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        text: chart.figures.message ?? ""
        font.family: Theme.fontSans
        font.pixelSize: 13
        color: Theme.subtle
    }
    Item {
        id: labels
        x: 48
        y: 208
        width: chart.plotWidth
        implicitHeight: 14
        Repeater {
            model: chart.points
            delegate: Text {
                id: label
                required property var modelData
                x: label.modelData.x * (parent ? parent.width : 0) - width / 2
                text: label.modelData.label
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: Theme.subtle
            }
        }
    }
}
