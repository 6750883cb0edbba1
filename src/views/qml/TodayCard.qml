import QtQuick
import Trellan

// Today: the score ring with the good and poor split, then active time and nudges.
PanelCard {
    id: card
    required property todayView figures
    title: "Today"
    contentHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        Flow {
            id: top
            width: parent.width
            spacing: 20
            ScoreRing {
                score: card.figures.averageScore
                goodPercent: card.figures.goodPercent
                empty: card.figures.ringEmpty
            }
            Item {
                // Beside the ring while the room left holds it (at least 120 px), else below.
                readonly property bool beside: top.width - 150 - top.spacing
                                               >= Math.max(120, goodLine.implicitWidth, poorLine.implicitWidth)
                width: beside ? top.width - 150 - top.spacing : top.width
                height: beside ? 150 : legend.implicitHeight
                Column {
                    id: legend
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    LegendLine {
                        id: goodLine
                        width: legend.width
                        word: "Good"
                        dot: Theme.ringGood
                        time: card.figures.goodTime
                        percent: card.figures.goodPercent
                    }
                    LegendLine {
                        id: poorLine
                        width: legend.width
                        word: "Poor"
                        dot: Theme.ringPoor
                        time: card.figures.poorTime
                        percent: card.figures.poorPercent
                    }
                }
            }
        }
        Item { width: 1; height: 18 }
        Rectangle { width: parent.width; height: 1; color: Theme.hairline }
        Item { width: 1; height: 16 }
        Row {
            spacing: 28
            FigureText { caption: "Active time"; value: card.figures.activeTime }
            FigureText { caption: "Nudges"; value: card.figures.nudges }
        }
    }
}
