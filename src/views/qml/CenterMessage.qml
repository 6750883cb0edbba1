import QtQuick
import Trellan

// The warning or notice, large over the camera picture, on one line; it rises into place
// each time it appears.
GlowText {
    id: message
    pixelSize: 34
    opacity: 0
    transform: Translate { id: rise; y: 0 }
    onTextChanged: if (visible) appear.restart()
    onVisibleChanged: if (visible) appear.restart()
    Component.onCompleted: if (visible) appear.restart()

    ParallelAnimation {
        id: appear
        NumberAnimation { target: message; property: "opacity"; from: 0; to: 1; duration: Theme.fadeInMsgMs; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }
        NumberAnimation { target: rise; property: "y"; from: message.height * 0.08; to: 0; duration: Theme.fadeInMsgMs; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }
    }
}
