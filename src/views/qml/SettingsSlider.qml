import QtQuick
import QtQuick.Controls.Basic
import Trellan

// One custom coaching value: its name and value on a line, what it does, and the slider.
// The knob follows the stored value; only a movement by the user writes.
Column {
    id: entry
    required property string name
    required property string valueText
    required property string description
    required property real from
    required property real to
    required property real stepSize
    required property real knob
    signal moved(real value)
    spacing: 0

    Item {
        width: entry.width
        height: nameText.implicitHeight
        Text {
            id: nameText
            text: entry.name
            font.family: Theme.fontSans
            font.pixelSize: 14
            font.weight: Theme.semiBold
            color: Theme.pageInk
        }
        Text {
            anchors.right: parent.right
            anchors.baseline: nameText.baseline
            text: entry.valueText
            font.family: Theme.fontSans
            font.pixelSize: 13
            color: Theme.muted
        }
    }
    Text {
        width: entry.width
        topPadding: 2
        text: entry.description
        wrapMode: Text.Wrap
        // No lone word on a last line where a narrower measure avoids it.
        rightPadding: Math.max(0, width - ThemeFonts.balancedWidth(text, font, width))
        font.family: Theme.fontSans
        font.pixelSize: 12
        color: Theme.subtle
    }
    Item { width: 1; height: 10 }
    Slider {
        id: slider
        width: entry.width
        height: 20
        padding: 0
        from: entry.from
        to: entry.to
        stepSize: entry.stepSize
        snapMode: Slider.SnapAlways
        value: entry.knob
        Accessible.name: entry.name
        Accessible.description: entry.valueText
        onMoved: entry.moved(value)
        // Back on the stored value whenever it changes, including after a move.
        Connections {
            target: entry
            function onKnobChanged() { slider.value = entry.knob }
        }
        background: Rectangle {
            x: slider.leftPadding
            y: slider.topPadding + (slider.availableHeight - height) / 2
            width: slider.availableWidth
            height: 5
            radius: 2.5
            color: Theme.sand
            Rectangle {
                width: slider.handle.x + slider.handle.width / 2 - slider.leftPadding
                height: parent.height
                radius: 2.5
                color: Theme.orange
            }
        }
        handle: SliderThumb {
            objectName: "sliderKnob"
            hovered: slider.hovered
            pressed: slider.pressed
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + (slider.availableHeight - height) / 2
            FocusRing { shown: slider.activeFocus; cornerRadius: width / 2 }
        }
    }
}
