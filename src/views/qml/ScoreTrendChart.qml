import QtQuick
import QtQuick.Shapes
import Trellan

// The average score per bucket on a fixed 0-100% axis: an orange line through the scored
// points, a dot on each, and the dashed average.
Item {
    id: chart
    required property trendView figures
    required property real plotHeight
    readonly property real plotWidth: width - 48
    readonly property real averageY: figures.averageY * plotHeight
    implicitHeight: plotHeight + 8 + labels.implicitHeight

    ChartAxis {
        width: chart.width
        height: chart.plotHeight
        ticks: chart.figures.ticks
    }
    Item {
        id: plot
        x: 48
        width: chart.plotWidth
        height: chart.plotHeight
        visible: chart.figures.message === ""

        Shape {
            anchors.fill: parent
            visible: chart.figures.hasAverage
            ShapePath {
                strokeColor: Theme.subtle
                strokeWidth: 1
                strokeStyle: ShapePath.DashLine
                dashPattern: [4, 4]
                fillColor: "transparent"
                startX: 0
                startY: Math.round(chart.averageY) + 0.5
                PathLine { x: plot.width; y: Math.round(chart.averageY) + 0.5 }
            }
        }
        Text {
            visible: chart.figures.hasAverage
            x: 2
            y: chart.averageY - implicitHeight - 1
            text: "avg"
            font.family: Theme.fontMono
            font.pixelSize: 10
            color: Theme.muted
        }
        Shape {
            anchors.fill: parent
            visible: chart.figures.line.length > 1
            // Multisampled on a GPU; in software a layer keeps the shape as first drawn.
            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
            layer.samples: 4
            ShapePath {
                strokeColor: Theme.orange
                strokeWidth: 2
                fillColor: "transparent"
                joinStyle: ShapePath.RoundJoin
                capStyle: ShapePath.RoundCap
                PathPolyline {
                    path: {
                        const line = chart.figures.line;
                        const points = [];
                        for (let i = 0; i < line.length; ++i)
                            points.push(Qt.point(line[i].x * plot.width, line[i].y * plot.height));
                        return points;
                    }
                }
            }
        }
        Repeater {
            model: chart.figures.points
            delegate: Rectangle {
                id: dot
                required property trendPointView modelData
                visible: dot.modelData.scored
                x: dot.modelData.x * (parent ? parent.width : 0) - 4.5
                y: dot.modelData.y * (parent ? parent.height : 0) - 4.5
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
        visible: chart.figures.message !== ""
        x: 48
        width: chart.plotWidth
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
    Item {
        id: labels
        x: 48
        y: chart.plotHeight + 8
        width: chart.plotWidth
        implicitHeight: 14
        Repeater {
            model: chart.figures.points
            delegate: Text {
                id: label
                required property trendPointView modelData
                x: label.modelData.x * (parent ? parent.width : 0) - width / 2
                text: label.modelData.label
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: Theme.subtle
            }
        }
    }
}
