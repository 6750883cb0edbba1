import QtQuick
import Trellan

// A one-time notice over the camera screen, e.g. what an import restored. It goes by itself
// after a while, or with its ✕.
Item {
    id: notice
    required property MonitorModel monitor
    // The widest the pill grows; a longer text wraps to a second line.
    property real maximumWidth: 560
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
        readonly property real padding: 16
        readonly property real gap: 10
        // The text's measure follows from the widest the pill may be, never from the pill.
        readonly property real textRoom: Math.max(40, Math.floor(notice.maximumWidth - 2 * padding
                                                             - gap - close.implicitWidth))
        width: label.width + 2 * padding + gap + close.implicitWidth
        height: label.height + 18
        radius: Math.min(height / 2, 18)
        color: Theme.white
        border.color: Theme.border
        border.width: 1
        TextMetrics {
            id: natural
            font: label.font
            text: label.text
        }
        Text {
            id: label
            x: pill.padding
            anchors.verticalCenter: parent.verticalCenter
            width: Math.ceil(natural.advanceWidth <= pill.textRoom
                             ? natural.advanceWidth
                             : ThemeFonts.balancedWidth(text, font, pill.textRoom))
            wrapMode: Text.Wrap
            maximumLineCount: 2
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
            anchors.right: parent.right
            anchors.rightMargin: pill.padding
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
