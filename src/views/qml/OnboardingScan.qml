import QtQuick
import Trellan

// The first calibration: the live picture, the tips and "Calibrate", then the countdown.
Rectangle {
    id: step
    required property OnboardingModel onboarding
    required property MonitorModel monitor
    color: Theme.markSquare

    function pressPrimary() {
        calibrateButton.press()
    }
    onVisibleChanged: if (visible) calibrateButton.forceActiveFocus(Qt.OtherFocusReason)

    LiveView {
        anchors.fill: parent
        monitor: step.monitor
    }

    // The heading over a darkening from the top.
    Rectangle {
        visible: step.onboarding.scanPrompt
        width: parent.width
        height: heading.implicitHeight + 60
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(20 / 255, 19 / 255, 16 / 255, 0.62) }
            GradientStop { position: 1; color: "transparent" }
        }
        Column {
            id: heading
            y: 44
            width: parent.width
            spacing: 9
            GlowText {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Now, let's find your upright"
                fontFamily: Theme.fontSans
                pixelSize: 23
                fontWeight: Theme.semiBold
                letterSpacing: -0.575
                haloOpacity: 0.45
                haloBlur: 14
                glowColor: "transparent"
            }
            GlowText {
                anchors.horizontalCenter: parent.horizontalCenter
                maximumWidth: Math.min(360, parent.width - 68)
                lineHeight: 1.45
                text: "Settle into a comfortable, upright sit — when you're ready, Trellan captures this as your mark."
                fontFamily: Theme.fontSans
                pixelSize: 15
                letterSpacing: 0
                color: Qt.rgba(1, 1, 1, 0.85)
                haloOpacity: 0.45
                haloBlur: 14
                glowColor: "transparent"
            }
        }
    }

    // The badge, top left.
    Rectangle {
        x: 14
        y: 14
        width: badgeRow.implicitWidth + 20
        height: badgeRow.implicitHeight + 8
        radius: height / 2
        color: Qt.rgba(20 / 255, 19 / 255, 16 / 255, 0.55)
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 6
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 6
                height: 6
                radius: 3
                color: step.onboarding.scanPrompt ? "#34C759" : Theme.orange
            }
            Text {
                text: step.onboarding.scanBadge
                font.family: Theme.fontSans
                font.pixelSize: 11
                color: Theme.white
            }
        }
    }

    // The tips and the button over a darkening from the bottom.
    Rectangle {
        visible: step.onboarding.scanPrompt
        anchors.bottom: parent.bottom
        width: parent.width
        height: bottomColumn.implicitHeight + 24 + 60
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(20 / 255, 19 / 255, 16 / 255, 0.66) }
        }
        Column {
            id: bottomColumn
            x: 34
            width: parent.width - 68
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            spacing: 14
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                ScanChip { text: "Sit up tall"; glyph: "M12 4v9 M8.5 7.5L12 4l3.5 3.5 M5 19c2-2.5 4.5-3 7-3s5 .5 7 3" }
                ScanChip { text: "Look at the screen"; glyph: "M2.5 12s3.5-6.5 9.5-6.5s9.5 6.5 9.5 6.5s-3.5 6.5-9.5 6.5s-9.5-6.5-9.5-6.5z M12 12m-2.5 0a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0 -5 0" }
                ScanChip { text: "Hold still"; glyph: "M12 12m-9 0a9 9 0 1 0 18 0a9 9 0 1 0 -18 0 M12 7v5l3 2" }
            }
            OnboardingButton {
                id: calibrateButton
                text: "Calibrate"
                enabled: step.onboarding.calibrateEnabled
                onEnabledChanged: if (enabled && step.visible) forceActiveFocus(Qt.OtherFocusReason)
                onClicked: step.onboarding.calibrate()
            }
        }
    }

    // The countdown and the result.
    Rectangle {
        visible: !step.onboarding.scanPrompt
        anchors.fill: parent
        color: Qt.rgba(20 / 255, 19 / 255, 16 / 255, 0.25)
        Item {
            anchors.centerIn: parent
            width: 92
            height: 92
            // The fill ends under the ring's stroke: radius 38, the stroke's middle.
            Rectangle {
                anchors.centerIn: parent
                width: 76
                height: 76
                radius: 38
                color: Qt.rgba(0, 0, 0, 0.32)
            }
            Rectangle {
                anchors.centerIn: parent
                width: 81
                height: 81
                radius: 40.5
                color: "transparent"
                border.width: 5
                border.color: step.onboarding.scanSaved ? Theme.ringGood : Qt.rgba(1, 1, 1, 0.25)
            }
            Text {
                anchors.centerIn: parent
                text: step.onboarding.ringText
                font.family: Theme.fontSans
                font.pixelSize: 44
                font.weight: Font.Bold
                color: Theme.white
            }
        }
        GlowText {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            text: step.onboarding.scanCaption
            fontFamily: Theme.fontSans
            pixelSize: 13
            letterSpacing: 0
            color: "#F2EEE6"
            haloOpacity: 0.5
            haloBlur: 12
            glowColor: "transparent"
        }
    }
}
