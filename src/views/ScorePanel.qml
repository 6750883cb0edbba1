import QtQuick
import QtQuick.Layouts
import Trellan

// The "Today" card: the three rows with their badges and the shown score.
Rectangle {
    id: card
    required property MonitorModel monitor
    signal openDashboard()

    width: Math.max(248, column.implicitWidth)
    height: column.implicitHeight
    radius: 20
    color: Theme.white
    border.color: Theme.border
    border.width: 1
    clip: true

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 16
            Layout.bottomMargin: 15
            spacing: 0

            Text {
                text: "TODAY"
                font.family: Theme.fontMono
                font.weight: Font.DemiBold
                font.pixelSize: 12
                font.letterSpacing: 12 * 0.08
                color: Theme.subtle
                Layout.bottomMargin: 14
            }
            Repeater {
                model: [
                    { label: "Head", ok: card.monitor.headOk },
                    { label: "Shoulders", ok: card.monitor.shouldersOk },
                    { label: "Screen distance", ok: card.monitor.screenOk }
                ]
                delegate: RowLayout {
                    id: row
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.bottomMargin: 13
                    spacing: 12
                    Text {
                        Layout.fillWidth: true
                        text: row.modelData.label
                        font.family: Theme.fontSans
                        font.pixelSize: 15
                        color: Theme.body
                    }
                    StatusBadge { ok: row.modelData.ok }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 3
                height: 1
                color: Theme.hairline
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 14
                Text {
                    Layout.fillWidth: true
                    text: "SCORE"
                    font.family: Theme.fontMono
                    font.weight: Font.DemiBold
                    font.pixelSize: 11
                    font.letterSpacing: 11 * 0.08
                    color: Theme.muted
                }
                Text {
                    objectName: "score"
                    text: card.monitor.displayScore
                    font.family: Theme.fontSans
                    font.pixelSize: 32
                    font.weight: Font.DemiBold
                    font.letterSpacing: -32 * 0.03
                    lineHeight: 1
                    color: Theme.ink
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            height: 1
            color: Theme.hairline
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 26
            color: footerArea.containsMouse ? Theme.sand : "transparent"
            Row {
                id: footer
                anchors.centerIn: parent
                spacing: 6
                Text {
                    text: "View dashboard"
                    font.family: Theme.fontSans
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Theme.orange
                }
            }
            MouseArea {
                id: footerArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: card.openDashboard()
            }
        }
    }
}
