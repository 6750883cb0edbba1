import QtQuick
import Trellan

// One of the two slides on how the coach works.
OnboardingStep {
    id: step
    required property slideView slide
    required property int index  // 0 or 1
    signal next()
    primary: nextButton

    StepHeading { text: step.slide.title }
    StepLead { text: step.slide.lead }
    Item { width: 1; height: 16 }
    ClipView {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.round(224 * step.slide.aspect)
        height: 224
        source: step.slide.video
        playing: step.visible
    }
    Item { width: 1; height: 16 }
    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(340, parent.width)
        spacing: 9
        Repeater {
            model: step.slide.bullets
            delegate: Row {
                id: bullet
                required property string modelData
                spacing: 10
                Rectangle {
                    y: 6
                    width: 7
                    height: 7
                    radius: 3.5
                    color: Theme.orange
                }
                Text {
                    text: bullet.modelData
                    font.family: Theme.fontSans
                    font.pixelSize: 14
                    color: Theme.body
                }
            }
        }
    }

    buttons: [
        OnboardingButton {
            id: nextButton
            text: step.index === 0 ? "" : "Got it"
            arrow: step.index === 0
            accessibleName: step.index === 0 ? "Next" : "Got it"
            onClicked: step.next()
        },
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: 6
            spacing: 6
            Rectangle { width: step.index === 0 ? 18 : 6; height: 6; radius: 3; color: step.index === 0 ? Theme.pageInk : Theme.border }
            Rectangle { width: step.index === 1 ? 18 : 6; height: 6; radius: 3; color: step.index === 1 ? Theme.pageInk : Theme.border }
        }
    ]
}
