import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Trellan

// The "Today" card: the three rows with their badges and the shown score.
Item {
    id: panel
    required property MonitorModel monitor
    signal openDashboard()
    signal openCalibration()
    implicitWidth: card.width
    implicitHeight: card.height

    // What a screen reader announces as the score and the rows change.
    Item {
        Accessible.role: Accessible.StatusBar
        Accessible.name: panel.monitor.scoreAnnouncement
    }
    BoxShadow { target: card; radius: card.radius }
    Rectangle {
    id: card
    readonly property MonitorModel monitor: panel.monitor
    width: Math.max(248, column.implicitWidth)
    height: column.implicitHeight
    radius: 20
    color: Theme.white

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

            RowLayout {
                Layout.fillWidth: true
                Layout.bottomMargin: 14
                Text {
                    Layout.fillWidth: true
                    text: "TODAY"
                    font.family: Theme.fontMono
                    font.weight: Theme.semiBold
                    font.pixelSize: 12
                    font.letterSpacing: 12 * 0.08
                    color: Theme.subtle
                }
                // The card's menu: the way to the calibration view.
                Rectangle {
                    id: menuButton
                    objectName: "cardMenu"
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 16
                    radius: 8
                    color: menuArea.containsMouse || menu.visible ? Theme.cream : "transparent"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.ButtonMenu
                    Accessible.name: "More"
                    Accessible.description: "Calibration"
                    Accessible.onPressAction: menuButton.openMenu()
                    Keys.onReturnPressed: openMenu()
                    Keys.onEnterPressed: openMenu()
                    Keys.onSpacePressed: openMenu()
                    Keys.onDownPressed: openMenu()
                    function openMenu() {
                        menu.x = menuButton.width - menu.width
                        menu.y = menuButton.height + 6
                        menu.open()
                    }
                    FocusRing { cornerRadius: 8; gap: 2 }
                    Row {
                        anchors.centerIn: parent
                        spacing: 3
                        Repeater {
                            model: 3
                            Rectangle { width: 3; height: 3; radius: 1.5; color: Theme.subtle }
                        }
                    }
                    MouseArea {
                        id: menuArea
                        anchors.fill: parent
                        anchors.margins: -6
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: menuButton.openMenu()
                    }
                    HintTip {
                        text: "More"
                        visible: (menuArea.containsMouse || (menuButton.activeFocus && FocusCue.keyboard))
                                 && !menu.visible
                        y: -height - 8
                    }
                    CardMenu {
                        id: menu
                        opener: menuButton
                        onCalibration: panel.openCalibration()
                    }
                }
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
                    font.weight: Theme.semiBold
                    font.pixelSize: 11
                    font.letterSpacing: 11 * 0.08
                    color: Theme.muted
                }
                Text {
                    objectName: "score"
                    text: card.monitor.displayScore
                    font.family: Theme.fontSans
                    font.pixelSize: 32
                    font.weight: Theme.semiBold
                    font.letterSpacing: -32 * 0.03
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Theme.lineHeight(font.pixelSize, 1)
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
            objectName: "dashboardLink"
            Layout.fillWidth: true
            implicitHeight: footer.implicitHeight + 26
            color: "transparent"
            // The fill follows the card's rounded bottom corners.
            Rectangle {
                id: footerFill
                anchors.fill: parent
                radius: card.radius
                color: footerArea.containsMouse || (parent.activeFocus && FocusCue.keyboard) ? Theme.sand : Theme.cream
                Behavior on color { ColorAnimation { duration: 150 } }
            }
            Rectangle {
                width: parent.width
                height: card.radius
                color: footerFill.color
            }
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: "View dashboard"
            Accessible.onPressAction: panel.openDashboard()
            FocusRing { gap: -3; cornerRadius: 14 }
            Keys.onReturnPressed: panel.openDashboard()
            Keys.onEnterPressed: panel.openDashboard()
            Keys.onSpacePressed: panel.openDashboard()
            Row {
                id: footer
                anchors.centerIn: parent
                spacing: 6
                Text {
                    id: linkText
                    text: "View dashboard"
                    font.family: Theme.fontSans
                    font.pixelSize: 14
                    font.weight: Theme.semiBold
                    color: Theme.orange
                }
                Shape {
                    // The chevron sits a pixel lower than the text's centre.
                    width: 7
                    height: 11
                    y: (linkText.height - height) / 2 + 1
                    // Multisampled on a GPU; in software a layer keeps the shape as first drawn.
                    layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
                    layer.samples: 4
                    ShapePath {
                        strokeColor: Theme.orange
                        strokeWidth: 1.7
                        fillColor: "transparent"
                        capStyle: ShapePath.RoundCap
                        joinStyle: ShapePath.RoundJoin
                        PathSvg { path: "M1 1L5.5 5.5L1 10" }
                    }
                }
            }
            MouseArea {
                id: footerArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: panel.openDashboard()
            }
        }
    }
    }
    // The border over the clipped content, so the footer's fill does not cover it.
    Rectangle {
        anchors.fill: card
        radius: card.radius
        color: "transparent"
        border.color: Theme.border
        border.width: 1
    }
}
