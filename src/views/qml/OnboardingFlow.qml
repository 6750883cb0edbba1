import QtQuick
import Trellan

// The first-run flow over the main view: welcome, letter, two slides, coaching style, the
// first calibration and the end.
Rectangle {
    id: flow
    required property OnboardingModel onboarding
    required property MonitorModel monitor
    color: Theme.cream
    clip: true

    // Space or Enter with no control focused: the shown step's main button.
    function pressPrimary() {
        for (const step of [welcome, letter, how0, how1, coaching, scan, done]) {
            if (step.visible) step.pressPrimary()
        }
    }

    // Pointer events stop here: nothing of the camera screen underneath reacts.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (w) => w.accepted = true }

    OnboardingWelcome {
        id: welcome
        anchors.fill: parent
        visible: flow.onboarding.step === OnboardingModel.Welcome
        onboarding: flow.onboarding
        onNext: flow.onboarding.advance()
    }
    OnboardingLetter {
        id: letter
        anchors.fill: parent
        visible: flow.onboarding.step === OnboardingModel.Letter
        onboarding: flow.onboarding
        onNext: flow.onboarding.advance()
    }
    OnboardingSlide {
        id: how0
        anchors.fill: parent
        visible: flow.onboarding.step === OnboardingModel.How0
        slide: flow.onboarding.slides[0]
        index: 0
        onNext: flow.onboarding.advance()
    }
    OnboardingSlide {
        id: how1
        anchors.fill: parent
        visible: flow.onboarding.step === OnboardingModel.How1
        slide: flow.onboarding.slides[1]
        index: 1
        onNext: flow.onboarding.advance()
    }
    OnboardingCoaching {
        id: coaching
        anchors.fill: parent
        visible: flow.onboarding.step === OnboardingModel.Coaching
        onboarding: flow.onboarding
    }
    OnboardingScan {
        id: scan
        anchors.fill: parent
        visible: flow.onboarding.step === OnboardingModel.Scan
        onboarding: flow.onboarding
        monitor: flow.monitor
    }
    // Under the last step's content; it takes no clicks.
    ConfettiView {
        anchors.fill: parent
        visible: flow.onboarding.step === OnboardingModel.Done
        onVisibleChanged: if (visible) burst()
    }
    OnboardingDone {
        id: done
        anchors.fill: parent
        visible: flow.onboarding.step === OnboardingModel.Done
        onFinish: flow.onboarding.finish()
    }
}
