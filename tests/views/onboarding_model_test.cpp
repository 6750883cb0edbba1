/*
 * Runs OnboardingModel with a fake command sink that records every MonitorCommand the model sends,
 * and with hand-built monitor snapshots that stand for the monitor's state. The first test walks
 * the steps in order and checks the two commands that "Continue" on the coaching step sends. The
 * second test checks that calibration is asked for once, and only after a snapshot reports the
 * models ready. It also checks that the flow reaches Done only after the calibrate command's done
 * callback has run through the event loop, and that finishing twice completes onboarding once.
 */
#include "views/models/onboarding_model.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <variant>
#include <vector>

namespace trellan::views {
namespace {

struct Harness {
    std::vector<MonitorCommand> sent;
    // Declared after `sent`: members are built in declaration order, so the vector exists before
    // the model can call the lambda that pushes into it.
    OnboardingModel model{[this](MonitorCommand c) { sent.push_back(std::move(c)); }, false};

    // Counts the recorded commands that hold alternative C. After one accepted calibrate press,
    // count<command::CalibrateForOnboarding>() is 1, whatever else was sent.
    template <typename C>
    int count() const {
        int n = 0;
        for (const MonitorCommand& c : sent) n += std::holds_alternative<C>(c) ? 1 : 0;
        return n;
    }
    // Builds a fresh snapshot on each call. `ready` sets both the Running status and modelsReady,
    // so the tests always switch the two together; not ready means RequestingCamera.
    void snapshot(CoachingStyle style, bool ready, CapturePhase phase = CapturePhase::Idle) {
        auto s = std::make_shared<MonitorSnapshot>();
        s->settings.coachingStyle = style;
        s->status = ready ? MonitorStatus::Running : MonitorStatus::RequestingCamera;
        s->modelsReady = ready;
        s->calibration.phase = phase;
        model.setSnapshot(s);
    }
};

TEST(OnboardingModel, WalksTheStepsInOrder) {
    Harness h;
    h.snapshot(CoachingStyle::Custom, false);
    EXPECT_EQ(h.model.step(), OnboardingModel::Welcome);
    for (const OnboardingModel::Step next : {OnboardingModel::Letter, OnboardingModel::How0,
                                             OnboardingModel::How1, OnboardingModel::Coaching}) {
        h.model.advance();
        EXPECT_EQ(h.model.step(), next);
    }
    // The coaching step moves on only through "Continue"; a stored custom style preselects
    // Balanced, and "Continue" applies the chosen preset.
    h.model.advance();
    EXPECT_EQ(h.model.step(), OnboardingModel::Coaching);
    EXPECT_EQ(h.model.chosen(), 1);
    h.model.choose(2);
    h.model.continueWithStyle();
    EXPECT_EQ(h.model.step(), OnboardingModel::Scan);
    // Exactly two commands, in this order: the settings patch, then the camera start. The checks
    // below read them by index.
    ASSERT_EQ(h.sent.size(), 2u);
    const auto* change = std::get_if<command::ChangeSettings>(&h.sent[0]);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->patch.coachingStyle, CoachingStyle::Strict);
    // Choice 2 becomes the Strict preset, whose patch also carries a nudge threshold of 75.
    EXPECT_EQ(change->patch.nudgeThreshold, 75);
    EXPECT_TRUE(std::holds_alternative<command::StartOnboardingCamera>(h.sent[1]));
}

TEST(OnboardingModel, CalibratesOnceWhenReadyAndMovesOnWhenTheCaptureIsOver) {
    Harness h;
    h.snapshot(CoachingStyle::Gentle, false);
    // Four advances go from Welcome to Coaching, as the first test shows.
    for (int i = 0; i < 4; ++i) h.model.advance();
    EXPECT_EQ(h.model.chosen(), 0);  // the stored style
    h.model.continueWithStyle();
    h.model.calibrate();  // not ready yet: nothing
    EXPECT_EQ(h.count<command::CalibrateForOnboarding>(), 0);
    EXPECT_FALSE(h.model.calibrateEnabled());
    // The same style, now with status Running and models ready, is what enables the button.
    h.snapshot(CoachingStyle::Gentle, true);
    EXPECT_TRUE(h.model.calibrateEnabled());
    h.model.calibrate();
    h.model.calibrate();  // the button cannot be pressed twice
    ASSERT_EQ(h.count<command::CalibrateForOnboarding>(), 1);
    EXPECT_FALSE(h.model.calibrateEnabled());
    // A capture in its countdown hides the scan prompt and switches the badge.
    h.snapshot(CoachingStyle::Gentle, true, CapturePhase::Countdown);
    EXPECT_FALSE(h.model.scanPrompt());
    EXPECT_EQ(h.model.scanBadge(), "Capturing");

    // The capture is over (whatever its outcome): the monitor calls back, the flow ends.
    std::get<command::CalibrateForOnboarding>(h.sent.back()).done();
    EXPECT_EQ(h.model.step(), OnboardingModel::Scan);  // delivered through the event loop
    // Running the queued events delivers the callback's effect, which moves the flow to Done.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.model.step(), OnboardingModel::Done);
    h.model.finish();
    h.model.finish();
    // The second finish() sends nothing more.
    EXPECT_EQ(h.count<command::CompleteOnboarding>(), 1);
}

}  // namespace
}  // namespace trellan::views
