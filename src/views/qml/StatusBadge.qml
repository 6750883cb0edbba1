import QtQuick
import QtQuick.Shapes
import Trellan

// A 22 px round badge: a green tick on cream when the row is fine, a red cross on the poor
// tint when it is not.
Rectangle {
    id: badge
    required property bool ok
    implicitWidth: 22
    implicitHeight: 22
    radius: 11
    color: ok ? Theme.cream : Theme.poorTint
    border.color: ok ? Theme.border : "transparent"
    border.width: 1

    // A bold 12 px "✓" or "✕" as paths: fonts draw these marks at any size and weight, or
    // not at all.
    Shape {
        anchors.fill: parent
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.samples: 4
        ShapePath {
            strokeColor: badge.ok ? Theme.good : Theme.alert
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: badge.ok ? "M6.5 11.5L9.5 14.5L15.5 7.5" : "M7.5 7.5L14.5 14.5M14.5 7.5L7.5 14.5" }
        }
    }
}
