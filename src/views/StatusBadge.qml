import QtQuick
import Trellan
import QtQuick.Shapes

// A round badge: a green tick when the row is fine, a red cross when it is not.
Rectangle {
    id: badge
    required property bool ok
    implicitWidth: 22
    implicitHeight: 22
    radius: 11
    color: ok ? Theme.goodTint : Theme.poorTint

    Shape {
        anchors.centerIn: parent
        width: 12
        height: 12
        ShapePath {
            strokeColor: badge.ok ? Theme.good : Theme.alert
            strokeWidth: 1.8
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: badge.ok ? "M2 6.5 L5 9.5 L10 3" : "M3 3 L9 9 M9 3 L3 9" }
        }
    }
}
