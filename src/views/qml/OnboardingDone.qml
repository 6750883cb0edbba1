import QtQuick
import Trellan

// The end of the flow: "You're all set!" and "Let's go".
OnboardingStep {
    id: step
    signal finish()

    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        bottomPadding: 30
        text: "You're all set!"
        font.family: Theme.fontSans
        font.pixelSize: 23
        font.weight: Theme.semiBold
        font.letterSpacing: -0.575
        color: Theme.pageInk
    }

    primary: letsGo
    buttons: OnboardingButton {
        id: letsGo
        text: "Let's go"
        onClicked: step.finish()
    }
}
