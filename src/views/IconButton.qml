import QtQuick
import Trellan
import QtQuick.Shapes

// A round white button holding one outline glyph.
Rectangle {
    id: button
    required property string label
    required property string glyph  // an SVG path on a 24 x 24 grid
    property real glyphSize: 24
    property real strokeWidth: 1.8
    property color glyphColor: Theme.ink
    property bool filled: false
    property bool activeLook: false
    signal clicked()

    implicitWidth: 52
    implicitHeight: 52
    radius: width / 2
    color: activeLook ? Theme.cream : (area.containsMouse ? Theme.cream : Theme.white)
    border.color: Theme.border
    border.width: 1
    Accessible.role: Accessible.Button
    Accessible.name: label

    Shape {
        anchors.centerIn: parent
        width: 24
        height: 24
        scale: button.glyphSize / 24
        ShapePath {
            strokeColor: button.filled ? "transparent" : button.glyphColor
            strokeWidth: button.strokeWidth
            fillColor: button.filled ? button.glyphColor : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: button.glyph }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.clicked()
    }
}
