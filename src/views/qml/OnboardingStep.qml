import QtQuick
import Trellan

// One step of the first-run flow: its content centred in the space above the button area,
// which is pinned to the bottom. It fades in, from 4 px lower, each time it is shown.
Item {
    id: step
    default property alias content: column.data
    property alias buttons: buttonArea.data
    // The share of the spare height above the content (the rest goes below).
    property real spareAbove: 0.5
    property real topInset: 32
    property real bottomInset: 132
    // The step's main button: it takes the focus when the step shows, and Space or Enter
    // with nothing else focused presses it.
    property OnboardingButton primary: null
    function pressPrimary() {
        if (primary) primary.press()
    }

    opacity: 0
    onVisibleChanged: if (visible) { enter.restart(); takeFocus() }
    Component.onCompleted: if (visible) { enter.restart(); takeFocus() }
    function takeFocus() {
        if (primary) primary.forceActiveFocus(Qt.OtherFocusReason)
    }
    // A button that rises in or waits for something can take the focus only once usable.
    readonly property bool primaryUsable: primary ? primary.enabled : false
    onPrimaryUsableChanged: if (visible && primaryUsable) takeFocus()
    ParallelAnimation {
        id: enter
        NumberAnimation { target: step; property: "opacity"; from: 0; to: 1; duration: 320; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }
        NumberAnimation { target: lift; property: "y"; from: 4; to: 0; duration: 320; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }
    }
    transform: Translate { id: lift }

    Column {
        id: column
        x: 34
        width: step.width - 68
        readonly property real room: step.height - step.topInset - step.bottomInset
        y: step.topInset + Math.max(0, (room - implicitHeight) * step.spareAbove)
    }
    Column {
        id: buttonArea
        x: 34
        width: step.width - 68
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        spacing: 8
    }
}
