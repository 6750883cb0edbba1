import QtQuick
import Trellan

// The dashboard page over the main screen: today, the posture split, the top issue and the
// score trend.
Rectangle {
    id: page
    required property DashboardModel dashboard
    signal close()
    color: Theme.cream
    opacity: 0
    onVisibleChanged: {
        if (visible) {
            dashboard.opened()
            opacity = 0
            fadeIn.restart()
        } else {
            dashboard.closed()
        }
    }
    NumberAnimation { id: fadeIn; target: page; property: "opacity"; to: 1; duration: 200 }

    // Pointer events stop here: nothing of the camera screen underneath reacts.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (w) => w.accepted = true }

    Rectangle {
        id: frame
        width: Math.min(page.width, 1080)
        height: page.height
        anchors.horizontalCenter: parent.horizontalCenter
        color: Theme.cream
        Rectangle { width: 1; height: parent.height; color: Theme.hairline }
        Rectangle { x: parent.width - 1; width: 1; height: parent.height; color: Theme.hairline }

        Flickable {
            id: scroller
            objectName: "dashboardScroller"
            anchors.fill: parent
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            contentHeight: content.height + 26 + 44
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Item {
                id: content
                x: (scroller.width - width) / 2
                y: 26
                width: Math.min(scroller.width - 64, 1040 - 64)
                height: heading.height + 22 + firstRow.height + 16 + secondRow.height

                Text {
                    id: heading
                    text: "Your posture dashboard"
                    font.family: Theme.fontSans
                    font.pixelSize: 30
                    font.weight: Font.Bold
                    font.letterSpacing: -0.9
                    color: Theme.ink
                }

                RowSizing {
                    id: firstSizing
                    width: content.width
                    first: ({ grow: 1, basis: 280, min: 280 })
                    second: ({ grow: 2, basis: 360, min: 340 })
                    firstHeight: today.implicitHeight
                    secondHeight: split.implicitHeight
                }
                Item {
                    id: firstRow
                    y: heading.height + 22
                    width: content.width
                    height: firstSizing.height
                    TodayCard {
                        id: today
                        width: firstSizing.firstWidth
                        height: firstSizing.wraps ? implicitHeight : firstSizing.rowHeight
                        figures: page.dashboard.today
                    }
                    PanelCard {
                        id: split
                        x: firstSizing.secondX
                        y: firstSizing.secondY
                        width: firstSizing.secondWidth
                        height: firstSizing.wraps ? implicitHeight : firstSizing.rowHeight
                        title: "Posture split"
                        contentHeight: splitChart.implicitHeight
                        headerControl: SegmentedControl {
                            name: "Posture split range"
                            labels: page.dashboard.rangeLabels
                            currentIndex: page.dashboard.splitRange
                            onActivated: (index) => page.dashboard.chooseSplitRange(index)
                        }
                        PostureSplitChart {
                            id: splitChart
                            width: parent.width
                            figures: page.dashboard.split
                            plotHeight: page.dashboard.plotHeight
                        }
                    }
                }

                RowSizing {
                    id: secondSizing
                    width: content.width
                    first: ({ grow: 1, basis: 250, min: 250 })
                    second: ({ grow: 2, basis: 400, min: 340 })
                    firstHeight: issue.implicitHeight
                    secondHeight: trend.implicitHeight
                }
                Item {
                    id: secondRow
                    y: firstRow.y + firstRow.height + 16
                    width: content.width
                    height: secondSizing.height
                    TopIssueCard {
                        id: issue
                        width: secondSizing.firstWidth
                        height: secondSizing.wraps ? implicitHeight : secondSizing.rowHeight
                        figures: page.dashboard.issues
                    }
                    PanelCard {
                        id: trend
                        x: secondSizing.secondX
                        y: secondSizing.secondY
                        width: secondSizing.secondWidth
                        height: secondSizing.wraps ? implicitHeight : secondSizing.rowHeight
                        title: "Score trend"
                        contentHeight: trendChart.implicitHeight
                        headerControl: SegmentedControl {
                            name: "Score trend range"
                            labels: page.dashboard.rangeLabels
                            currentIndex: page.dashboard.trendRange
                            onActivated: (index) => page.dashboard.chooseTrendRange(index)
                        }
                        ScoreTrendChart {
                            id: trendChart
                            width: parent.width
                            figures: page.dashboard.trend
                            plotHeight: page.dashboard.plotHeight
                        }
                    }
                }
            }
        }
    }

    CloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        size: 34
        glyphSize: 14
        hoverColor: Theme.warm
        onClicked: page.close()
    }
}
