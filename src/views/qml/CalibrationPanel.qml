import QtQuick
import QtQuick.Controls
import Trellan

// The calibration view: set the baseline again, or record the user's own slouch.
Rectangle {
    id: panel
    required property MonitorModel monitor
    color: Theme.warm

    // Takes the clicks meant for the camera screen below.
    MouseArea { anchors.fill: parent }

    Item {
        // The page frame: a column at most 1080 px wide between hairlines.
        id: frame
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 1080)
        height: parent.height
        Rectangle { width: 1; height: parent.height; color: Theme.hairline; visible: frame.width < panel.width }
        Rectangle { x: parent.width - 1; width: 1; height: parent.height; color: Theme.hairline; visible: frame.width < panel.width }

        Flickable {
            anchors.fill: parent
            contentWidth: width
            contentHeight: column.implicitHeight + 26 + 44
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: column
                y: 26
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(frame.width - 60, 700 - 60)
                spacing: 16

                Card {
                    width: parent.width
                    title: "Calibration"
                    Text {
                        width: parent.width
                        wrapMode: Text.WordWrap
                        text: "Sit the way you'd like to hold it: shoulders back, head level, eyes on the screen. Trellan treats that posture as your 100. The view switches to the camera and counts you in."
                        // No lone word on a last line where a narrower measure avoids it.
                        rightPadding: width - ThemeFonts.balancedWidth(text, font, width)
                        font.family: Theme.fontSans
                        font.pixelSize: 14
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Theme.lineHeight(font.pixelSize, 1.6)
                        color: Theme.body
                    }
                    Item { width: 1; height: 16 }
                    PrimaryButton {
                        objectName: "calibrateGood"
                        width: parent.width
                        text: panel.monitor.goodButton
                        confirmed: panel.monitor.goodConfirmed
                        onClicked: panel.monitor.calibrate()
                    }
                    Item { width: 1; height: 12 }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: panel.monitor.goodCaption
                        font.family: Theme.fontSans
                        font.pixelSize: 13
                        color: Theme.subtle
                    }
                }
                Card {
                    width: parent.width
                    title: "Personalize (optional)"
                    Text {
                        width: parent.width
                        wrapMode: Text.WordWrap
                        textFormat: Text.StyledText
                        text: "Show Trellan the way you <i>actually</i> slouch, and scoring calibrates to your body instead of one-size-fits-all thresholds. Sit in your typical slouch and hold it through a short countdown."
                        font.family: Theme.fontSans
                        font.pixelSize: 14
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Theme.lineHeight(font.pixelSize, 1.6)
                        color: Theme.body
                    }
                    Item { width: 1; height: 16 }
                    SecondaryButton {
                        objectName: "recordSlouch"
                        width: parent.width
                        text: panel.monitor.slouchButton
                        enabled: panel.monitor.slouchEnabled
                        onClicked: panel.monitor.recordSlouch()
                    }
                    Item { width: 1; height: 12 }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: panel.monitor.slouchCaption
                        font.family: Theme.fontSans
                        font.pixelSize: 13
                        color: Theme.subtle
                    }
                }
            }
        }
        CloseButton {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 20
            onClicked: panel.monitor.closePage()
        }
    }
}
