import QtQuick
import Trellan

// "Let's set your baseline": a modal card over the blurred window.
Item {
    id: prompt
    required property MonitorModel monitor
    function appear() {
        fadeIn.restart()
        scaleIn.restart()
    }
    onVisibleChanged: if (visible) appear()
    Component.onCompleted: if (visible) appear()
    NumberAnimation { id: fadeIn; target: prompt; property: "opacity"; from: 0; to: 1; duration: 300; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }

    // Dims what is under it; the main window blurs the camera picture itself.
    Rectangle { anchors.fill: parent; color: Theme.scrim }
    MouseArea { anchors.fill: parent }

    Item {
        id: holder
        anchors.centerIn: parent
        width: Math.min(340, prompt.width - 48)
        height: card.height
        BoxShadow { target: card; shadow: Theme.shadowHero; radius: card.radius }
        Rectangle {
            id: card
            width: parent.width
            height: column.implicitHeight + 68
            radius: 28
            color: Theme.white
            Column {
                id: column
                x: 30
                y: 34
                width: parent.width - 60
                spacing: 14
                LogoMark { anchors.horizontalCenter: parent.horizontalCenter; size: 52 }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Let's set your baseline"
                    font.family: Theme.fontSans
                    font.pixelSize: 24
                    // One line: a wide family shrinks it a little rather than into the padding.
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 18
                    font.weight: Font.Bold
                    color: Theme.ink
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Sit the way you'd like to hold it — we'll learn from that. This becomes your 100."
                    // No lone word on a last line where a narrower measure avoids it.
                    readonly property real measure: ThemeFonts.balancedWidth(text, font, width)
                    leftPadding: (width - measure) / 2
                    rightPadding: (width - measure) / 2
                    font.family: Theme.fontSans
                    font.pixelSize: 14
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Theme.lineHeight(font.pixelSize, 1.4)
                    color: Theme.muted
                }
                Item { width: 1; height: 4 }
                Row {
                    width: parent.width
                    spacing: 10
                    SecondaryButton {
                        width: (parent.width - 10) / 2
                        text: "Not now"
                        onClicked: prompt.monitor.dismissBaselinePrompt()
                    }
                    PrimaryButton {
                        width: (parent.width - 10) / 2
                        text: "Calibrate"
                        onClicked: prompt.monitor.calibrate()
                    }
                }
            }
        }
        NumberAnimation {
            id: scaleIn
            target: holder
            property: "scale"
            from: 0.88
            to: 1
            duration: 300
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.popCurve
        }
    }
}
