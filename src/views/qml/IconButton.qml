import QtQuick
import QtQuick.Shapes
import Trellan

// A 58 px rounded-square button holding one outline glyph, floating over the camera picture.
Item {
    id: button
    required property string label
    required property string glyph  // an SVG path on a 24 x 24 grid
    property real glyphSize: 24
    property real strokeWidth: 1.8
    property color glyphColor: Theme.ink
    property bool filled: false
    property bool activeLook: false
    signal clicked()

    implicitWidth: 58
    implicitHeight: 58
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: button.clicked()
    activeFocusOnTab: true
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    Keys.onSpacePressed: button.clicked()

    BoxShadow { target: face; radius: face.radius }
    Rectangle {
        id: face
        width: button.width
        height: button.height
        y: area.pressed ? 1 : 0
        radius: 16
        color: button.activeLook ? Theme.cream : (area.containsMouse ? Theme.warm : Theme.white)
        border.color: Theme.border
        border.width: 1
        Behavior on color { ColorAnimation { duration: 200 } }
        Behavior on y { NumberAnimation { duration: 100 } }

        Shape {
            anchors.centerIn: parent
            width: 24
            height: 24
            scale: button.glyphSize / 24
            // Multisampled on a GPU; in software a layer keeps the shape as first drawn.
            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
            layer.samples: 4
            ShapePath {
                strokeColor: button.filled ? "transparent" : button.glyphColor
                strokeWidth: button.strokeWidth
                fillColor: button.filled ? button.glyphColor : "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: button.glyph }
            }
        }
    }
    FocusRing { cornerRadius: 16 }
    HintTip {
        text: button.label
        visible: area.containsMouse || (button.activeFocus && FocusCue.keyboard)
        x: (button.width - width) / 2
        y: -height - 8
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
}
