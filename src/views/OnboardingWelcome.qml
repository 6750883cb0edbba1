import QtQuick
import Trellan

// The welcome step: the logo, the title, the promise of privacy and "Get started".
OnboardingStep {
    id: welcome
    signal next()
    spareAbove: 0.35 / (0.35 + 1.65)
    topInset: 40

    Item {
        width: parent.width
        height: 72 + 22
        LogoMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 72
        }
    }
    StepHeading { text: "Welcome to Trellan" }
    StepLead { text: "Runs on-device, works offline, no data collected." }

    buttons: OnboardingButton {
        text: "Get started"
        onClicked: welcome.next()
    }
}
