import QtQuick
import QtQuick.Window
import QtQuick.Controls
import Trellan

// The nudge: a small card with a live snapshot of the user and the warning, above every
// window, never taking the focus. The program shows, places and hides it; the card slides
// out of the screen's edge on every show.
Window {
    id: window
    required property MonitorModel monitor
    required property NudgeModel nudge
    width: 288
    height: 222
    color: "transparent"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint | Qt.WindowDoesNotAcceptFocus

    // Parked: wholly outside the window, to the right.
    readonly property real parkedShift: card.width + 22

    Connections {
        target: window.nudge
        function onEnteringChanged() {
            if (window.nudge.entering) {
                slideIn.restart()
            } else {
                slideIn.stop()
                shift.x = window.parkedShift
                holder.opacity = 0
            }
        }
    }

    Item {
        id: holder
        x: window.nudge.card.x
        y: window.nudge.card.y
        width: window.nudge.card.width
        height: window.nudge.card.height
        opacity: 0
        transform: Translate { id: shift; x: window.parkedShift }

        BoxShadow { target: card; shadow: Theme.shadowNudge; radius: card.radius }
        Item {
            id: card
            readonly property real radius: 16
            anchors.fill: parent
            // The picture is drawn clipped to the card's rounded corners.
            LiveView {
                anchors.fill: parent
                monitor: window.monitor
                lineWidth: 1.5
                dotRadius: 3
                smoothMotion: false
                // A new snapshot every 70 ms, as the card's picture stream runs.
                minFrameIntervalMs: 70
                cornerRadius: card.radius
                backgroundColor: "#15171a"
            }
            GlowText {
                id: warning
                anchors.centerIn: parent
                readonly property bool shown: !window.nudge.fixed && window.nudge.text !== ""
                visible: shown
                text: window.nudge.text
                pixelSize: 16
                lineHeight: 1.3
                maximumWidth: holder.width * 0.84
                haloOpacity: 0.75
                haloBlur: 16
                glowBlur: 28
                glowColor: Qt.rgba(1, 107 / 255, 107 / 255, 0.4)
                onShownChanged: if (shown) textFade.restart()
                onTextChanged: if (shown) textFade.restart()
                NumberAnimation { id: textFade; target: warning; property: "opacity"; from: 0; to: 1; duration: Theme.fadeInMsgMs; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }
            }
            FixedConfirmation {
                anchors.centerIn: parent
                visible: window.nudge.fixed
                shown: window.nudge.fixed
                discSize: 48
                checkSize: 26
                ringWidth: 7
                shadowY: 8
                shadowBlur: 24
                textSize: 15
                textHaloBlur: 16
                textGlowBlur: 26
                spacing: 10
            }
        }
        // The thin light edge inside the card.
        Rectangle {
            anchors.fill: parent
            radius: card.radius
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.16)
            border.width: 1
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: window.nudge.restoreMain()
        ToolTip.visible: area.containsMouse
        ToolTip.delay: 600
        ToolTip.text: "Click to open Trellan"
    }

    // Out of the edge: visible after a fifth of the way, in place at the end.
    ParallelAnimation {
        id: slideIn
        NumberAnimation {
            target: shift
            property: "x"
            from: window.parkedShift
            to: 0
            duration: 720
            easing.type: Easing.Bezier
            easing.bezierCurve: MotionCurves.slideIn
        }
        NumberAnimation { target: holder; property: "opacity"; from: 0; to: 1; duration: 144 }
    }
}
