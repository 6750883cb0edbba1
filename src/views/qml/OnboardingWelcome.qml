import QtQuick
import Trellan

// The welcome step: the logo zooms into place, the title types itself, then the promise of
// privacy and "Get started" rise in. With reduced motion everything is at rest from the start.
OnboardingStep {
    id: welcome
    required property OnboardingModel onboarding
    signal next()
    spareAbove: 0.35 / (0.35 + 1.65)
    topInset: 40

    WelcomeMotion {
        id: motion
        reduced: welcome.onboarding.reducedMotion
        onRestarted: welcome.measure()
    }
    // The offset from the logo's resting place to the window centre, measured at each start.
    property point offset: Qt.point(0, 0)
    function measure() {
        const rest = spot.mapToItem(welcome, spot.width / 2, spot.height / 2)
        offset = Qt.point(welcome.width / 2 - rest.x, welcome.height / 2 - rest.y)
    }
    onVisibleChanged: visible ? motion.start() : motion.stop()
    Component.onCompleted: if (visible) motion.start()
    onWidthChanged: motion.resized()
    onHeightChanged: motion.resized()

    Item {
        id: spotRow
        width: parent.width
        height: 72 + 22
        Item {
            id: spot
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            WelcomeLogo {
                motion: motion
                x: (spot.width - width) / 2 + welcome.offset.x * motion.logoOffsetFraction
                y: (spot.height - height) / 2 + welcome.offset.y * motion.logoOffsetFraction
                scale: motion.logoScale
                z: 10
            }
        }
    }
    Item {
        width: parent.width
        height: title.implicitHeight + 9
        StepHeading {
            id: title
            text: motion.title
            // The caret follows the text while the title types itself.
            Rectangle {
                visible: motion.caretVisible
                x: (title.width + title.contentWidth) / 2 + 2
                y: (title.height - title.bottomPadding - height) / 2
                width: 2
                height: title.font.pixelSize * 1.05
                color: Theme.pageInk
            }
        }
    }
    StepLead {
        text: "Runs on-device, works offline, no data collected."
        opacity: motion.lineOpacity
        transform: Translate { y: motion.lineOffsetY }
    }

    primary: getStarted
    buttons: OnboardingButton {
        id: getStarted
        text: "Get started"
        opacity: motion.buttonsOpacity
        enabled: motion.buttonsOpacity > 0.5
        transform: Translate { y: motion.buttonsOffsetY }
        onClicked: welcome.next()
    }
}
