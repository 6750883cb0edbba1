import QtQuick
import Trellan

// The choice of a coaching style.
OnboardingStep {
    id: step
    required property OnboardingModel onboarding
    // The button area: 24 px from the bottom, its button, and a little air above.
    bottomInset: 24 + continueButton.height + 16

    StepHeading { id: heading; text: "Pick your coaching style" }
    StepLead { id: lead; text: "How closely should Trellan watch your posture?" }
    Item { width: 1; height: 16 }
    // The cards take the height the rest leaves; on a short window they scroll, and the
    // chosen one is always scrolled into view. One stop for Tab; the arrows choose.
    Flickable {
        id: list
        readonly property real room: step.height - step.topInset - step.bottomInset
                                     - heading.height - lead.height - 16 - 14 - hintBox.height
        // Wider than the column by the selected card's glow, so the cards line up with the
        // hint box and the glow is not clipped.
        x: -3
        width: parent.width + 6
        height: Math.min(cards.implicitHeight + 6, Math.max(120, room))
        contentHeight: cards.implicitHeight + 6
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: "Coaching style"
        Keys.onUpPressed: step.onboarding.choose(Math.max(0, step.onboarding.chosen - 1))
        Keys.onDownPressed: step.onboarding.choose(Math.min(2, step.onboarding.chosen + 1))
        Keys.onLeftPressed: step.onboarding.choose(Math.max(0, step.onboarding.chosen - 1))
        Keys.onRightPressed: step.onboarding.choose(Math.min(2, step.onboarding.chosen + 1))
        onHeightChanged: reveal()
        Connections {
            target: step.onboarding
            function onChosenChanged() { list.reveal() }
        }
        Connections {
            target: step
            function onVisibleChanged() { if (step.visible) list.reveal() }
        }
        function reveal() {
            const card = [gentle, balanced, strict][step.onboarding.chosen]
            if (!card) return
            const top = card.y
            const bottom = card.y + card.height + 6
            if (top < contentY) contentY = top
            else if (bottom > contentY + height) contentY = Math.min(bottom - height, contentHeight - height)
        }
        Column {
            id: cards
            x: 3
            y: 3
            width: parent.width - 6
            spacing: 10
            CoachingCard {
                id: gentle
                width: cards.width
                name: step.onboarding.choices[0].name
                desc: step.onboarding.choices[0].desc
                selected: step.onboarding.chosen === 0
                focusShown: list.activeFocus
                onClicked: step.onboarding.choose(0)
            }
            CoachingCard {
                id: balanced
                width: cards.width
                name: step.onboarding.choices[1].name
                desc: step.onboarding.choices[1].desc
                selected: step.onboarding.chosen === 1
                focusShown: list.activeFocus
                onClicked: step.onboarding.choose(1)
            }
            CoachingCard {
                id: strict
                width: cards.width
                name: step.onboarding.choices[2].name
                desc: step.onboarding.choices[2].desc
                selected: step.onboarding.chosen === 2
                focusShown: list.activeFocus
                onClicked: step.onboarding.choose(2)
            }
        }
    }
    Item { width: 1; height: 14 }
    Rectangle {
        id: hintBox
        width: parent.width
        height: hint.implicitHeight + 24
        radius: 12
        color: "#FBF1EC"
        border.color: "#EAD3C8"
        border.width: 1
        Rectangle {
            id: tile
            x: 13
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            radius: 9
            color: Theme.white
            border.color: "#EAD3C8"
            border.width: 1
            LineIcon {
                anchors.centerIn: parent
                width: 16
                height: 16
                glyph: "M4 8h16 M4 16h16 M9 8m-2.2 0a2.2 2.2 0 1 0 4.4 0a2.2 2.2 0 1 0 -4.4 0 M15 16m-2.2 0a2.2 2.2 0 1 0 4.4 0a2.2 2.2 0 1 0 -4.4 0"
                color: Theme.orange
                strokeWidth: 2
            }
        }
        Text {
            id: hint
            x: tile.x + tile.width + 10
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - 13
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            readonly property string opening: "Prefer a custom coach? Build your own style — or switch between these — anytime in "
            text: hint.opening + "<b><font color=\"" + Theme.orange + "\">Settings</font></b>."
            // No lone word on the last line where a narrower measure avoids it; measured in
            // plain text, with room for the bold word.
            rightPadding: Math.max(0, width - ThemeFonts.balancedWidth(hint.opening + "Settings.", font, width) - 8)
            font.family: Theme.fontSans
            font.pixelSize: 13
            color: Theme.body
        }
    }

    primary: continueButton
    buttons: OnboardingButton {
        id: continueButton
        text: "Continue"
        onClicked: step.onboarding.continueWithStyle()
    }
}
