import QtQuick
import Trellan

// The letter from the user's older self, then the promise.
OnboardingStep {
    id: step
    required property OnboardingModel onboarding
    signal next()
    bottomInset: 24 + buttonsHeight + 16
    primary: promise
    readonly property real buttonsHeight: 16 + 20 + 8 + 46 + 8 + 14

    LetterScroller {
        id: scroller
        objectName: "letterAutoScroll"
        contentHeight: letter.contentHeight
        viewHeight: letter.height
    }
    Binding {
        target: letter
        property: "contentY"
        value: scroller.position
        when: scroller.scrolling
        restoreMode: Binding.RestoreNone
    }
    onVisibleChanged: visible ? scroller.shown() : scroller.hidden()

    Text {
        width: parent.width
        bottomPadding: 12
        text: "Imagine,"
        font.family: Theme.fontSans
        font.pixelSize: 25
        font.weight: Theme.semiBold
        font.letterSpacing: -0.75
        color: Theme.pageInk
    }
    Item {
        id: cardBox
        width: parent.width
        height: Math.max(120, step.height - 32 - 44 - step.bottomInset)
        BoxShadow { target: card; radius: 16; shadow: Theme.shadowSoft }
        Rectangle {
            id: card
            anchors.fill: parent
            radius: 16
            color: "#FCFBF8"
            border.color: Theme.border
            border.width: 1
            clip: true
            // The white highlight along the top edge.
            Rectangle { x: 16; width: parent.width - 32; height: 1; color: Theme.white }
            Flickable {
                id: letter
                objectName: "letterScroller"
                anchors.fill: parent
                contentHeight: text.implicitHeight + 20 + 34
                boundsBehavior: Flickable.StopAtBounds
                // A drag, a flick or the wheel: the user scrolls by hand.
                onMovementStarted: scroller.userInput()
                onContentYChanged: if (!scroller.scrolling) scroller.userScrolledTo(contentY)
                PointHandler { onActiveChanged: if (active) scroller.userInput() }
                Column {
                    id: text
                    x: 20
                    y: 20
                    width: letter.width - 40
                    spacing: 12
                    Repeater {
                        model: step.onboarding.letter
                        delegate: Text {
                            id: paragraph
                            required property string modelData
                            width: parent ? parent.width : 0
                            wrapMode: Text.Wrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: Theme.lineHeight(font.pixelSize, 1.5)
                            text: paragraph.modelData
                            font.family: Theme.fontHand
                            font.weight: Font.Medium
                            font.pixelSize: 24
                            color: "#2A2823"
                        }
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignRight
                        text: step.onboarding.signature
                        font.family: Theme.fontHand
                        font.weight: Font.DemiBold
                        font.pixelSize: 24
                        color: "#2A2823"
                    }
                }
            }
            // Inside the border and rounded as the card, so its corners and bottom edge show.
            Rectangle {
                anchors.bottom: parent.bottom
                anchors.bottomMargin: card.border.width
                x: card.border.width
                width: parent.width - 2 * card.border.width
                height: 56
                radius: card.radius - card.border.width
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(252 / 255, 251 / 255, 248 / 255, 0) }
                    GradientStop { position: 1; color: "#FCFBF8" }
                }
            }
            LineIcon {
                id: chevron
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8 + chevron.bob
                width: 18
                height: 18
                glyph: "M6 9l6 6l6-6"
                color: "#B7AE9F"
                property real bob: 0
                SequentialAnimation {
                    running: !step.onboarding.reducedMotion && step.visible
                    loops: Animation.Infinite
                    NumberAnimation { target: chevron; property: "bob"; to: 4; duration: 700; easing.type: Easing.InOutSine }
                    NumberAnimation { target: chevron; property: "bob"; to: 0; duration: 700; easing.type: Easing.InOutSine }
                }
            }
        }
    }

    buttons: [
        Text {
            width: parent.width
            topPadding: 16
            horizontalAlignment: Text.AlignHCenter
            text: "Make yourself a promise"
            font.family: Theme.fontSans
            font.pixelSize: 16
            font.weight: Theme.semiBold
            color: Theme.pageInk
        },
        OnboardingButton {
            id: promise
            text: "I promise myself"
            onClicked: step.next()
        },
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "Trellan supports healthier habits — it isn't medical advice."
            font.family: Theme.fontSans
            font.pixelSize: 11
            color: Theme.subtle
        }
    ]
}
