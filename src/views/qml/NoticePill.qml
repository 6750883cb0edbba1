import QtQuick
import Trellan

// A one-time notice at the top of the camera screen, e.g. what an import restored. It goes by
// itself after a while, or with its ✕.
Item {
    id: notice
    required property MonitorModel monitor
    readonly property bool shown: monitor.notice !== "" && !monitor.showOnboarding
    visible: shown
    implicitWidth: pill.width
    implicitHeight: pill.height
    width: implicitWidth
    height: implicitHeight

    Timer {
        running: notice.shown
        interval: 12000
        onTriggered: notice.monitor.dismissNotice()
    }
    BoxShadow { target: pill; radius: pill.radius }
    Rectangle {
        id: pill
        width: Math.min(row.implicitWidth + 32, (notice.parent ? notice.parent.width : 600) - 40)
        height: row.implicitHeight + 18
        radius: height / 2
        color: Theme.white
        border.color: Theme.border
        border.width: 1
        Row {
            id: row
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, pill.width - 32 - close.width - row.spacing)
                elide: Text.ElideRight
                text: notice.monitor.notice
                font.family: Theme.fontSans
                font.pixelSize: 13
                color: Theme.ink
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            Text {
                id: close
                anchors.verticalCenter: parent.verticalCenter
                text: "✕"
                font.family: Theme.fontSans
                font.pixelSize: 13
                color: Theme.muted
                Accessible.role: Accessible.Button
                Accessible.name: "Dismiss"
                Accessible.onPressAction: notice.monitor.dismissNotice()
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -8
                    cursorShape: Qt.PointingHandCursor
                    onClicked: notice.monitor.dismissNotice()
                }
            }
        }
    }
}
