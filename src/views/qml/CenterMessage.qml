import QtQuick
import Trellan

// The warning or notice, large over the camera picture; it rises into place each time it
// appears.
GlowText {
    id: message
    pixelSize: 34
    // One line where it fits; a long notice wraps rather than running off a narrow window.
    maximumWidth: parent ? parent.width - 64 : 0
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
