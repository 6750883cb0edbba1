// The controller in scripted scenarios on made-up time. Times in comments are milliseconds
// since start(); ticks fall on multiples of 150 from the camera start, seconds on multiples
// of 1000.

#include "monitor/monitor_controller.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include "controller_harness.h"
#include "store/history.h"
#include "store/onboarding.h"
#include "store/settings.h"

namespace trellan::testing {
namespace {

std::string today() {
    return "2026-03-14";
}

std::vector<std::string> showsIn(const std::vector<std::string>& calls) {
    std::vector<std::string> shows;
    for (const auto& c : calls) {
        if (c.rfind("show:", 0) == 0 || c.rfind("notify:", 0) == 0) shows.push_back(c);
    }
    return shows;
}

void storeSettings(InMemoryStore& store, const std::function<void(Settings&)>& change) {
    Settings s = defaultSettings();
    change(s);
    (void)saveSettings(store, s);
}

TEST(ControllerPremise, TheScriptedPosesScoreAsTheScenariosNeed) {
    const Baseline baseline = replaceBaseline(uprightPose(), std::nullopt, std::nullopt, nullptr);
    PostureEngine engine(baseline);
    const auto upright = engine.analyzeLandmarks(uprightPose(), 0, {});
    ASSERT_TRUE(upright);
    ASSERT_EQ(upright->status, AnalysisStatus::Ok);
    EXPECT_EQ(upright->result->score, 100);

    engine.resetFilters();
    const auto slumped = engine.analyzeLandmarks(slumpedPose(), 0, {});
    ASSERT_TRUE(slumped);
    ASSERT_EQ(slumped->status, AnalysisStatus::Ok);
    EXPECT_LT(slumped->result->score, 65) << "below the default nudge threshold";
    EXPECT_LT(componentScores(slumped->result->components).screen, 65) << "a bad row";

    engine.resetFilters();
    const auto far = engine.analyzeLandmarks(farPose(), 0, {});
    ASSERT_TRUE(far);
    EXPECT_EQ(far->status, AnalysisStatus::TooFar);
}

// ---- Start-up ----

TEST(ControllerStartup, RunsOneCalibrationASecondAfterCameraAndModelsAreReady) {
    ControllerHarness h;
    h.onboarded();
    h.start();
    EXPECT_EQ(h.snap().status, MonitorStatus::Running);
    EXPECT_TRUE(h.snap().modelsReady);
    EXPECT_EQ(h.cameras.started, 1);

    h.advanceTo(999);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Idle);
    h.advanceTo(1000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Countdown);
    EXPECT_EQ(h.snap().calibration.count, 3);
    EXPECT_TRUE(h.controller->autoCalibrated());
    h.advanceTo(4000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Done);
    EXPECT_TRUE(h.engine->hasBaseline());
    EXPECT_TRUE(loadBaseline(h.store)) << "the new baseline is stored";
    h.advanceTo(5799);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Done);
    h.advanceTo(5800);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Idle);
    EXPECT_TRUE(h.snap().calibration.calibrated);
    h.advanceTo(8800);
    EXPECT_FALSE(h.snap().calibration.calibrated);

    // A renewed camera (wake) brings the status back to running, but never a second
    // calibration in the same run.
    h.controller->systemWake();
    h.advanceTo(20000);
    EXPECT_EQ(h.cameras.started, 2);
    int countdowns = 0;
    CapturePhase last = CapturePhase::Idle;
    for (const auto& s : h.snapshots) {
        if (s->calibration.phase == CapturePhase::Countdown && last != CapturePhase::Countdown) {
            ++countdowns;
        }
        last = s->calibration.phase;
    }
    EXPECT_EQ(countdowns, 1);
}

TEST(ControllerStartup, AStartInALockedSessionCalibratesAfterTheUnlock) {
    ControllerHarness h;
    h.onboarded();
    h.start(/*sessionActive=*/false);
    h.advanceTo(10000);
    EXPECT_EQ(h.cameras.started, 0) << "no camera while locked";
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Idle);
    h.controller->handle(command::SessionUnlocked{});
    EXPECT_EQ(h.cameras.started, 1);
    EXPECT_EQ(h.snap().status, MonitorStatus::Running);
    h.advanceTo(11000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Countdown);
    h.advanceTo(14000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Done);
    EXPECT_TRUE(h.engine->hasBaseline());
}

TEST(ControllerStartup, ALockBeforeTheCalibrationPostponesItToTheUnlock) {
    ControllerHarness h;
    h.onboarded();
    h.start();
    h.advanceTo(500);
    h.controller->handle(command::SessionLocked{});
    h.advanceTo(10000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Idle);
    EXPECT_FALSE(h.controller->autoCalibrated()) << "no capture of an empty chair";
    h.controller->handle(command::SessionUnlocked{});
    h.advanceTo(11000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Countdown);
    h.advanceTo(14000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Done);
    EXPECT_TRUE(h.engine->hasBaseline());
}

// A restart while paused (perhaps mid-slouch) must not make the posture of that moment the
// new baseline: the start-up calibration waits for the pause to end, then runs after its usual
// delay, once.
TEST(ControllerStartup, ThePauseHoldsBackTheStartupCalibrationUntilItEnds) {
    struct Case {
        const char* name;
        bool startPaused;
        std::vector<double> pauseToggles;  // ms since start, alternating pause and resume
        double countdownAt;                // when the countdown starts
    };
    const Case cases[] = {
        {"started paused, resumed at 10 s", true, {10000}, 11000},
        {"paused at 0.5 s, resumed at 8 s", false, {500, 8000}, 9000},
        {"a resume paused again before the delay ended", true, {3000, 3500, 7000}, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.onboarded();
        h.withBaseline();
        if (c.startPaused) storeSettings(h.store, [](Settings& s) { s.paused = true; });
        h.start();
        const auto stored = h.store.get(kBaselineKey);
        for (double at : c.pauseToggles) {
            h.advanceTo(at);
            h.controller->togglePause();
        }
        ASSERT_FALSE(h.snap().settings.paused);
        h.advanceTo(c.countdownAt - 1);
        EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Idle);
        EXPECT_FALSE(h.controller->autoCalibrated());
        EXPECT_EQ(h.store.get(kBaselineKey), stored) << "the baseline is untouched meanwhile";
        h.advanceTo(c.countdownAt);
        EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Countdown);
        h.advanceTo(c.countdownAt + 3000);
        EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Done);

        // Once only: pausing and resuming again later brings no second one.
        h.controller->togglePause();
        h.advanceTo(c.countdownAt + 10000);
        h.controller->togglePause();
        h.advanceTo(c.countdownAt + 30000);
        int countdowns = 0;
        CapturePhase last = CapturePhase::Idle;
        for (const auto& s : h.snapshots) {
            if (s->calibration.phase == CapturePhase::Countdown &&
                last != CapturePhase::Countdown) {
                ++countdowns;
            }
            last = s->calibration.phase;
        }
        EXPECT_EQ(countdowns, 1);
    }
}

// Nobody in the chair: no capture of it. An absence that began before a pause is known at the
// first tick after it, and the calibration then waits for the user's return.
TEST(ControllerStartup, TheStartupCalibrationWaitsForTheUserToComeBack) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.leave();
    h.start();
    h.advanceTo(900);
    h.controller->togglePause();
    h.advanceTo(5000);
    h.controller->togglePause();
    h.advanceTo(5200);
    ASSERT_TRUE(h.snap().steppedAway) << "no pose since the first tick";
    h.advanceTo(20000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Idle);
    EXPECT_FALSE(h.controller->autoCalibrated());

    h.sit(uprightPose());
    while (h.snap().steppedAway && h.elapsed() < 30000) h.advance(50);
    ASSERT_FALSE(h.snap().steppedAway);
    const double back = h.elapsed();
    h.advanceTo(back + 999);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Idle);
    h.advanceTo(back + 1000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Countdown);
    h.advanceTo(back + 4000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Done);
}

TEST(ControllerStartup, TheCalibrationWaitsForTheModelsAndRearmsWhenReadinessComesBack) {
    ControllerHarness h;
    h.onboarded();
    h.script.poseCreationFails = true;
    h.start();
    EXPECT_EQ(h.snap().status, MonitorStatus::ModelError);
    h.advanceTo(3000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Idle);

    // "Try again" with the camera live: running at once, ready when the load succeeds.
    h.script.poseCreationFails = false;
    h.controller->retryModels();
    EXPECT_EQ(h.snap().status, MonitorStatus::Running);
    EXPECT_TRUE(h.snap().modelsReady);
    h.advanceTo(3999);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Idle);
    h.advanceTo(4000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Countdown);
}

TEST(ControllerStartup, AFailedRetryWithALiveCameraShowsTheModelErrorAgain) {
    ControllerHarness h;
    h.onboarded();
    h.script.poseCreationFails = true;
    h.start();
    ASSERT_EQ(h.snap().status, MonitorStatus::ModelError);
    const int creations = h.script.poseCreations;
    h.controller->retryModels();
    EXPECT_GT(h.script.poseCreations, creations) << "the retry loads afresh";
    EXPECT_EQ(h.snap().status, MonitorStatus::ModelError);
    EXPECT_FALSE(h.snap().modelsReady);
    EXPECT_EQ(h.cameras.started, 1) << "the live camera is kept";
}

TEST(ControllerStartup, RetryWithoutALiveCameraIsAFullStart) {
    ControllerHarness h;
    h.onboarded();
    h.script.poseCreationFails = true;
    h.cameras.defaultFails = true;
    h.start();
    // The camera failure came last.
    EXPECT_EQ(h.snap().status, MonitorStatus::CameraDenied);
    h.script.poseCreationFails = false;
    h.cameras.defaultFails = false;
    h.controller->retryModels();
    EXPECT_EQ(h.snap().status, MonitorStatus::Running);
    EXPECT_TRUE(h.snap().modelsReady);
    EXPECT_EQ(h.cameras.started, 1);
}

TEST(ControllerStartup, BeforeOnboardingOnlyTheModelsLoad) {
    ControllerHarness h;
    h.start();
    EXPECT_EQ(h.cameras.requests.size(), 0u);
    EXPECT_TRUE(h.snap().modelsReady);
    EXPECT_EQ(h.snap().status, MonitorStatus::RequestingCamera);
    EXPECT_EQ(h.desktop.permissionRequests, 0);
    EXPECT_FALSE(h.snap().onboardingDone);

    h.controller->startCameraForOnboarding();
    EXPECT_EQ(h.snap().status, MonitorStatus::Running);
    EXPECT_TRUE(h.snap().ready());
    // A run that begins in onboarding never calibrates on its own.
    h.advanceTo(5000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Idle);
    // A second call with the camera live opens nothing.
    h.controller->startCameraForOnboarding();
    EXPECT_EQ(h.cameras.started, 1);

    int completions = 0;
    h.controller->calibrateForOnboarding([&] { ++completions; });
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Countdown);
    h.advanceTo(5000 + 4799);
    EXPECT_EQ(completions, 0);
    h.advanceTo(5000 + 4800);
    EXPECT_EQ(completions, 1);
    h.advanceTo(20000);
    EXPECT_EQ(completions, 1);

    h.controller->completeOnboarding();
    EXPECT_TRUE(isOnboardingDone(h.store));
    EXPECT_TRUE(h.snap().onboardingDone);
    EXPECT_EQ(h.desktop.permissionRequests, 1);
    h.controller->completeOnboarding();
    EXPECT_EQ(h.desktop.permissionRequests, 1) << "permission is asked once per run";
}

TEST(ControllerStartup, AModelFailureBeforeOnboardingShowsWhenTheCameraPlays) {
    ControllerHarness h;
    h.script.poseCreationFails = true;
    h.start();
    EXPECT_EQ(h.snap().status, MonitorStatus::RequestingCamera);
    h.controller->startCameraForOnboarding();
    EXPECT_EQ(h.snap().status, MonitorStatus::ModelError);
}

// ---- Camera ----

TEST(ControllerCamera, ACameraThatFailsIsDeniedUntilTryAgainSucceeds) {
    ControllerHarness h;
    h.onboarded();
    h.cameraOpenMs = 200;
    h.cameras.defaultFails = true;
    h.start();
    EXPECT_EQ(h.snap().status, MonitorStatus::RequestingCamera);
    h.advanceTo(200);
    EXPECT_EQ(h.snap().status, MonitorStatus::CameraDenied);

    h.cameras.defaultFails = false;
    h.controller->startCamera();
    EXPECT_EQ(h.snap().status, MonitorStatus::RequestingCamera);
    h.advanceTo(400);
    EXPECT_EQ(h.snap().status, MonitorStatus::Running);
}

TEST(ControllerCamera, ALandmarkerFailureReloadsTheModelsAndRenewsTheCamera) {
    ControllerHarness h;
    h.startCalibrated();
    h.advanceTo(6000);
    const int creations = h.script.poseCreations;
    h.script.detectionFails = true;
    h.advanceTo(6150);
    EXPECT_EQ(h.script.poseCreations, creations + 1);
    EXPECT_EQ(h.cameras.started, 2);
    h.script.detectionFails = false;
    const auto before = h.controller->latestReading();
    h.advanceTo(7000);
    EXPECT_NE(h.controller->latestReading(), before) << "the tick goes on";
    EXPECT_EQ(h.snap().status, MonitorStatus::Running);
}

TEST(ControllerCamera, ALandmarkerThatThrowsIsTreatedAsAFailureNotACrash) {
    ControllerHarness h;
    h.startCalibrated();
    h.advanceTo(6000);
    h.script.detectionThrows = true;
    h.advanceTo(6150);
    EXPECT_EQ(h.cameras.started, 2);
    h.script.detectionThrows = false;
    const auto before = h.controller->latestReading();
    h.advanceTo(7000);
    EXPECT_NE(h.controller->latestReading(), before);

    // During a capture a throwing sample is lost and the capture goes on.
    h.controller->startCalibration(CaptureMode::Good);
    h.advanceTo(7000 + 600);
    h.script.detectionThrows = true;
    h.advanceTo(7000 + 900);
    h.script.detectionThrows = false;
    h.advanceTo(7000 + 3000);
    EXPECT_EQ(h.controller->capture().sampleCount(), 9u);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Done);
}

TEST(ControllerCamera, NoReconnectDuringACalibrationCapture) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.start();
    h.advanceTo(1500);
    ASSERT_EQ(h.snap().calibration.phase, CapturePhase::Countdown);
    h.cameras.current->end();
    h.advanceTo(5799);
    EXPECT_EQ(h.cameras.started, 1);
    // Idle at 5800; the tick at 5850 finds no live camera.
    h.advanceTo(5850);
    EXPECT_EQ(h.cameras.started, 2);
}

// ---- Presence, pause, readings ----

TEST(ControllerReadings, WithoutABaselineNothingIsJudgedOrRecorded) {
    ControllerHarness h;
    h.onboarded();
    h.leave();  // the startup calibration sees nobody and fails
    h.start();
    h.advanceTo(4000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Error);
    EXPECT_EQ(h.snap().calibration.errorMsg, "Couldn't see you clearly — let's try again.");
    EXPECT_EQ(h.snap().calibration.failure, CalibrationFailure::NotVisible);
    h.sit(slumpedPose());
    h.advanceTo(60000);
    EXPECT_FALSE(h.engine->hasBaseline());
    EXPECT_FALSE(h.snap().steppedAway);
    EXPECT_FALSE(h.snap().latestReading);
    EXPECT_EQ(h.snap().today.activity.goodSeconds + h.snap().today.activity.poorSeconds, 0);
    EXPECT_TRUE(showsIn(h.desktop.calls).empty());
    EXPECT_FALSE(h.store.get(kHistoryKey));
}

TEST(ControllerReadings, SteppingAwayAndBackDiscardsTheFirstSecond) {
    ControllerHarness h;
    h.startCalibrated();
    h.advanceTo(6000);
    h.leave();
    // No pose from the tick at 6150; stepped away at the first tick 2 s later: 8250.
    h.advanceTo(8100);
    EXPECT_FALSE(h.snap().steppedAway);
    h.advanceTo(8250);
    EXPECT_TRUE(h.snap().steppedAway);
    const auto resets = h.snap().previewResets;
    h.advanceTo(9000);
    h.sit(uprightPose());
    // Pose back at 9150; the absence ends at 10200, and 10350 is the first analysed frame.
    h.advanceTo(10199);
    EXPECT_TRUE(h.snap().steppedAway);
    const auto lastBefore = h.controller->latestReading();
    h.advanceTo(10200);
    EXPECT_FALSE(h.snap().steppedAway);
    EXPECT_EQ(h.snap().previewResets, resets + 1);
    EXPECT_EQ(h.controller->latestReading(), lastBefore);
    h.advanceTo(10350);
    EXPECT_NE(h.controller->latestReading(), lastBefore);
}

TEST(ControllerReadings, TooFarFor600msHidesTheScoreUntil800msOfOkFrames) {
    ControllerHarness h;
    h.startCalibrated();
    h.advanceTo(6000);
    h.sit(farPose());
    h.advanceTo(6600);  // too far since 6150: 450 ms
    EXPECT_FALSE(h.snap().tooFarActive);
    h.advanceTo(6750);
    EXPECT_TRUE(h.snap().tooFarActive);
    h.sit(uprightPose());
    // Ok from 6900; near again at 7800.
    h.advanceTo(7650);
    EXPECT_TRUE(h.snap().tooFarActive);
    h.advanceTo(7800);
    EXPECT_FALSE(h.snap().tooFarActive);
}

TEST(ControllerReadings, PauseStopsAnalysisRecordingAndRemindersAndSurvivesARestart) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    storeSettings(h.store, [](Settings& s) { s.breakReminderMin = 45; });
    h.start();
    h.runStartupCalibration();
    h.advanceTo(6000);
    h.controller->togglePause();
    EXPECT_TRUE(h.snap().settings.paused);
    EXPECT_TRUE(h.snap().active) << "the screen learns of the pause at the next tick";
    h.advanceTo(6150);
    EXPECT_FALSE(h.snap().active);
    const DayActivity pausedAt = h.snap().today.activity;
    const int breakSeconds = h.controller->coach().reminderState().breakSeconds;
    const int detections = h.script.poseDetections;
    h.advanceTo(60000);
    EXPECT_EQ(h.snap().today.activity, pausedAt);
    EXPECT_EQ(h.controller->coach().reminderState().breakSeconds, breakSeconds);
    EXPECT_EQ(h.script.poseDetections, detections);
    EXPECT_TRUE(loadSettings(h.store).paused);

    h.controller->togglePause();
    h.advanceTo(60150);
    EXPECT_TRUE(h.snap().active);
    EXPECT_GT(h.script.poseDetections, detections);
}

TEST(ControllerReadings, PausingAFrozenCameraShowsOnlyOnceFramesFlow) {
    ControllerHarness h;
    h.startCalibrated();
    h.advanceTo(6000);
    h.cameras.current->freeze();
    h.controller->togglePause();
    h.advanceTo(7000);
    EXPECT_TRUE(h.snap().settings.paused);
    EXPECT_TRUE(h.snap().active);
    h.cameras.current->thaw();
    h.advanceTo(7200);
    EXPECT_FALSE(h.snap().active);
}

TEST(ControllerReadings, ThePanelReadingChangesOnlyWithTheScoreClassOrRows) {
    ControllerHarness h;
    h.startCalibrated();
    h.advanceTo(6000);
    const auto shown = h.snap().reading;
    const auto latest = h.snap().latestReading;
    h.advanceTo(9000);
    EXPECT_EQ(h.snap().reading, shown) << "a steady 100 redraws nothing";
    EXPECT_NE(h.snap().latestReading, latest) << "the live view gets every reading";
}

TEST(ControllerReadings, TheTickWaitsSoThatAThirdOfTheThreadStaysFree) {
    struct Case {
        const char* name;
        double inferenceMs;
        double expectedPeriodMs;
    };
    const Case cases[] = {
        {"40 ms runs keep 150 ms", 40, 150},
        {"100 ms runs keep 150 ms", 100, 150},
        {"200 ms runs wait 100 ms", 200, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.onboarded();
        h.withBaseline();
        h.start();
        h.runStartupCalibration();
        h.advanceTo(6000);
        h.script.inferenceMs = c.inferenceMs;
        h.script.detectionTimes.clear();
        h.advanceTo(9000);
        ASSERT_GE(h.script.detectionTimes.size(), 5u);
        for (std::size_t i = 2; i < h.script.detectionTimes.size(); ++i) {
            EXPECT_DOUBLE_EQ(h.script.detectionTimes[i] - h.script.detectionTimes[i - 1],
                             c.expectedPeriodMs);
        }
    }
}

TEST(ControllerReadings, SpreadsComeFromTheFirst40AnalysedFramesAfterACalibration) {
    ControllerHarness h;
    h.onboarded();
    h.start();
    h.runStartupCalibration();
    ASSERT_TRUE(h.engine->hasBaseline());
    EXPECT_TRUE(h.controller->isCollectingSpread());
    // Frames at 5850 and 6000, then a pause: paused ticks add nothing.
    h.advanceTo(6000);
    h.controller->togglePause();
    h.advanceTo(20000);
    EXPECT_EQ(h.controller->spreadSampleCount(), 2u);
    h.controller->togglePause();
    // Ticks 20100, 20250, ...: the 38 still missing end at 20100 + 37 * 150 = 25650.
    h.advanceTo(25649);
    EXPECT_EQ(h.controller->spreadSampleCount(), 39u);
    EXPECT_FALSE(h.engine->baseline()->sigma);
    h.advanceTo(25650);
    EXPECT_FALSE(h.controller->isCollectingSpread());
    EXPECT_EQ(h.controller->spreadSampleCount(), 0u);
    // Forty identical frames have no spread: every sigma is 0, and there is no face for
    // headPitch.
    ASSERT_TRUE(h.engine->baseline()->sigma);
    ASSERT_TRUE((*h.engine->baseline()->sigma)[Metric::Slouch]);
    EXPECT_NEAR(*(*h.engine->baseline()->sigma)[Metric::Slouch], 0.0, 1e-12);
    EXPECT_FALSE((*h.engine->baseline()->sigma)[Metric::HeadPitch]);
}

// ---- Coaching ----

// Calibrated, then away and back slumped so that the filters start afresh: the first
// slumped frame is analysed at 10350, and the nudge comes at 20400.
void slumpAfterAbsence(ControllerHarness& h) {
    h.runStartupCalibration();
    h.advanceTo(6000);
    h.leave();
    h.advanceTo(9000);
    h.sit(slumpedPose());
}

TEST(ControllerCoaching, APoorSpellNudgesThroughTheNudgeWindowWhenUnfocused) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.start();
    slumpAfterAbsence(h);
    h.advanceTo(20399);
    EXPECT_FALSE(h.snap().coach.warningActive);
    h.desktop.take();
    h.advanceTo(20400);
    EXPECT_TRUE(h.snap().coach.warningActive);
    EXPECT_EQ(h.snap().coach.warningMessage, "A little closer than usual");
    EXPECT_EQ(h.desktop.take(), (std::vector<std::string>{"show:A little closer than usual"}));
    EXPECT_EQ(h.snap().today.activity.alertCount, 1);

    // Fixed a few seconds later: heeded, the confirmation for 1900 ms.
    h.advanceTo(25000);
    h.sit(uprightPose());
    // The smoothed score climbs over a few ticks; find the one that fixed it.
    double fixedAt = 0;
    for (double t = 25050; t <= 27000 && !fixedAt; t += 150) {
        h.advanceTo(t);
        if (h.snap().coach.celebrating) fixedAt = t;
    }
    ASSERT_GT(fixedAt, 0);
    EXPECT_FALSE(h.snap().coach.warningActive);
    EXPECT_EQ(h.desktop.take(), (std::vector<std::string>{"fixed"}));
    EXPECT_EQ(h.snap().today.activity.nudgesHeeded, 1);
    EXPECT_EQ(h.snap().today.activity.nudgesIgnored, 0);
    h.advanceTo(fixedAt + 1899);
    EXPECT_TRUE(h.snap().coach.celebrating);
    h.advanceTo(fixedAt + 1900);
    EXPECT_FALSE(h.snap().coach.celebrating);
}

TEST(ControllerCoaching, FocusDecidesWhereTheNudgeShows) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.desktop.focused = true;
    h.start();
    slumpAfterAbsence(h);
    h.advanceTo(20400);
    ASSERT_TRUE(h.snap().coach.warningActive);
    EXPECT_TRUE(showsIn(h.desktop.take()).empty()) << "focused: only the text over the live view";
    h.controller->setMainWindowFocused(false);
    EXPECT_EQ(h.desktop.take(), (std::vector<std::string>{"show:A little closer than usual"}));
    h.controller->setMainWindowFocused(true);
    EXPECT_EQ(h.desktop.take(), (std::vector<std::string>{"hide"}));

    // Muted: losing the focus does not bring the window back.
    SettingsPatch mute;
    mute.muteUntil = std::optional<double>(static_cast<double>(muteForeverMs));
    h.controller->updateSettings(mute);
    h.controller->setMainWindowFocused(false);
    EXPECT_TRUE(showsIn(h.desktop.take()).empty());
    EXPECT_TRUE(h.snap().coach.warningActive) << "a warning raised before muting stays up";
}

TEST(ControllerCoaching, WithTheWindowOffAnAllowedNotificationCarriesTheNudge) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.desktop.grantNotifications = true;
    storeSettings(h.store, [](Settings& s) { s.nudgeWindowEnabled = false; });
    h.start();
    slumpAfterAbsence(h);
    h.advanceTo(20400);
    EXPECT_EQ(showsIn(h.desktop.take()),
              (std::vector<std::string>{"notify:Trellan:A little closer than usual"}));
}

TEST(ControllerCoaching, APermissionAnswerThatComesLaterIsHeeded) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.desktop.answerPermissionAtOnce = false;
    h.desktop.grantNotifications = true;
    storeSettings(h.store, [](Settings& s) { s.nudgeWindowEnabled = false; });
    h.start();
    EXPECT_FALSE(h.controller->coach().notificationsAllowed());
    h.desktop.pendingAnswer(true);
    h.advance(0);
    EXPECT_TRUE(h.controller->coach().notificationsAllowed());
}

TEST(ControllerCoaching, AnAdoptedCalibrationLowersTheWarningAndShowsAPerfectReading) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.start();
    slumpAfterAbsence(h);
    h.advanceTo(20400);
    ASSERT_TRUE(h.snap().coach.warningActive);
    h.desktop.take();
    h.sit(uprightPose());
    h.controller->startCalibration(CaptureMode::Good);
    h.advanceTo(20400 + 3000);
    EXPECT_EQ(h.snap().calibration.phase, CapturePhase::Done);
    EXPECT_FALSE(h.snap().coach.warningActive);
    EXPECT_TRUE(h.desktop.take().empty()) << "the nudge window is left as it is";
    ASSERT_TRUE(h.snap().reading);
    EXPECT_EQ(h.snap().reading->score, 100);
    EXPECT_EQ(h.snap().reading->classification, PostureClass::Good);
    EXPECT_EQ(h.snap().reading->rowsOk, (RowsOk{true, true, true}));
    EXPECT_TRUE(std::isnan(h.snap().reading->deviations[Metric::HeadPitch]));
    EXPECT_EQ(h.snap().reading->deviations[Metric::Slouch], 0);
    EXPECT_TRUE(h.controller->coach().nudgeState().pendingNudgeAt) << "still pending";
    EXPECT_TRUE(h.controller->isCollectingSpread());
}

TEST(ControllerCoaching, AMovementBreakNoticeShowsFor8Seconds) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.desktop.focused = true;
    storeSettings(h.store, [](Settings& s) { s.breakReminderMin = 1; });
    h.start();
    // Seconds 1000 .. 60000 are active: the 60th brings the notice.
    h.advanceTo(59999);
    EXPECT_FALSE(h.snap().coach.notice);
    h.advanceTo(60000);
    EXPECT_EQ(h.snap().coach.notice, "Time for a movement break — stand up and move for a minute.");
    h.advanceTo(67999);
    EXPECT_TRUE(h.snap().coach.notice);
    h.advanceTo(68000);
    EXPECT_FALSE(h.snap().coach.notice);
}

TEST(ControllerCoaching, EyesThatNeverCloseGetABlinkBreakNearlyNineMinutesIn) {
    ControllerHarness h;
    h.onboarded();
    h.desktop.focused = true;
    storeSettings(h.store, [](Settings& s) { s.eyeStrainEnabled = true; });
    h.script.keepDetectionTimes = false;
    h.script.face = [](double) { return std::optional<FaceDetection>(faceWithEyes(0.3)); };
    h.start();
    // The start-up calibration records the open-eye value; tracking starts with the first
    // analysed frame at 5850. The rate falls below 0.02 1466 frames later (225750) and the
    // notice follows 300 s after that.
    h.advanceTo(5850);
    ASSERT_TRUE(h.engine->baseEyeOpenness());
    EXPECT_NEAR(*h.engine->baseEyeOpenness(), 0.3, 1e-9);
    h.advanceTo(525749);
    EXPECT_FALSE(h.snap().coach.notice);
    h.advanceTo(525750);
    EXPECT_EQ(h.snap().coach.notice,
              "Blink break — your eyes have been locked on the screen. "
              "Look far away for a moment.");
}

// ---- Recording ----

TEST(ControllerRecording, EachSecondRecordsTheLatestReading) {
    ControllerHarness h;
    h.onboarded();
    h.start();
    // No reading before the calibration at 4000; the second at 4000 runs before it. The
    // perfect reading counts from 5000; by 10000 six seconds are good.
    h.advanceTo(10000);
    const DayActivity& day = h.snap().today.activity;
    EXPECT_EQ(h.snap().today.dayKey, today());
    EXPECT_EQ(day.goodSeconds, 6);
    EXPECT_EQ(day.poorSeconds, 0);
    const ActivityHistory stored = loadHistory(h.store);
    ASSERT_EQ(stored.count(today()), 1u);
    EXPECT_EQ(stored.at(today()).goodSeconds, 6);
    ASSERT_TRUE(h.snap().history);
    EXPECT_EQ(h.snap().history->at(today()).goodSeconds, 6);
    // Frames at 5850 .. 9900 were analysed, each 100.
    EXPECT_EQ(day.scoreCount, 28);
    EXPECT_EQ(day.scoreSum, 2800);
    EXPECT_EQ(h.snap().averageScore(), 100);
}

TEST(ControllerRecording, DuringACaptureTheLastReadingGoesOnBeingRecorded) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.start();
    // Frames from 150 to 900, the capture from 1000: seconds 1000 .. 5000 record the frame
    // of 900, then the perfect reading of the capture.
    h.advanceTo(5000);
    EXPECT_EQ(h.snap().today.activity.goodSeconds, 5);
}

TEST(ControllerRecording, ALockedSessionRecordsNothing) {
    ControllerHarness h;
    h.onboarded();
    h.start();
    h.advanceTo(10000);
    EXPECT_EQ(h.snap().today.activity.goodSeconds, 6);
    h.controller->handle(command::SessionLocked{});
    h.advanceTo(60000);
    EXPECT_EQ(h.snap().today.activity.goodSeconds, 6);
    EXPECT_EQ(loadHistory(h.store).at(today()).goodSeconds, 6);
    h.controller->handle(command::SessionUnlocked{});
    h.advanceTo(70000);
    EXPECT_GT(h.snap().today.activity.goodSeconds, 6) << "recording resumes after the unlock";
}

TEST(ControllerRecording, AFailingStoreLosesNothingInMemory) {
    ControllerHarness h;
    h.onboarded();
    h.start();
    h.advanceTo(10000);
    h.store.setFailure(StoreFailure::All);
    h.controller->togglePause();
    h.controller->togglePause();
    h.advanceTo(20000);
    EXPECT_EQ(h.snap().today.activity.goodSeconds, 16);
    EXPECT_FALSE(h.snap().settings.paused);
    h.store.setFailure(StoreFailure::None);
    EXPECT_EQ(loadHistory(h.store).at(today()).goodSeconds, 6) << "nothing reached the store";
    h.advanceTo(21000);
    EXPECT_EQ(loadHistory(h.store).at(today()).goodSeconds, 17) << "the next second writes all";
}

// The store file deleted while the program runs, and in one case made again at once by
// `trellan-cli settings paused=true`: the program notices within a second, says so in its
// log and goes on with the file now at the path. Every second it recorded is there, and
// settings written there reach it.
TEST(ControllerRecording, AStoreFileDeletedWhileRunningIsFollowedWithNothingLost) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> meddle;
        bool pausedThere;
    };
    const Case cases[] = {
        {"deleted", [](const fs::path& file) { fs::remove(file); }, false},
        {"deleted, then paused from the command line",
         [](const fs::path& file) {
             fs::remove(file);
             auto cli = SqliteStore::open(file).value();
             SettingsPatch pause;
             pause.paused = true;
             (void)updateSettings(*cli, loadSettings(*cli), pause);
         },
         true},
        {"deleted with its folder",
         [](const fs::path& file) { fs::remove_all(file.parent_path()); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder =
            fs::temp_directory_path() / ("trellan-followed-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path file = folder / "trellan.sqlite3";
        auto sqlite = SqliteStore::open(file).value();
        ControllerHarness h;
        h.storeInUse = sqlite.get();
        (void)markOnboardingDone(*sqlite);
        h.start();
        h.advanceTo(10000);
        const double before = h.snap().today.activity.goodSeconds;
        ASSERT_EQ(before, 6);

        c.meddle(file);
        h.advanceTo(20000);
        const bool told = std::any_of(h.logs.begin(), h.logs.end(), [](const std::string& line) {
            return line.find("deleted or replaced while in use") != std::string::npos;
        });
        EXPECT_TRUE(told);
        EXPECT_EQ(h.snap().settings.paused, c.pausedThere);
        const double recorded = h.snap().today.activity.goodSeconds;
        // Paused, the program may record nothing more after the delete.
        if (!c.pausedThere) {
            EXPECT_GT(recorded, before);
        }
        h.controller->stopMonitoring();

        auto reader = SqliteStore::open(file, StoreAccess::ReadOnly);
        ASSERT_TRUE(reader.has_value()) << reader.error().message;
        EXPECT_EQ(loadHistory(**reader).at(today()).goodSeconds, recorded)
            << "every second recorded is in the file at the path";
        EXPECT_TRUE(isOnboardingDone(**reader)) << "the old file's records came along";
        h.controller.reset();
        sqlite.reset();
        fs::remove_all(folder);
    }
}

// The day's nudge counts reach the nudge policy as ints on every analysed frame; a damaged
// stored day's are held at an int's limit instead of overflowing the conversion.
TEST(ControllerRecording, HugeStoredNudgeCountsAreHeldAtAnIntsLimit) {
    for (const double count : {1e308, 3e9}) {
        SCOPED_TRACE(count);
        ControllerHarness h;
        h.onboarded();
        DayActivity day = emptyDayActivity();
        day.nudgesHeeded = count;
        day.nudgesIgnored = count;
        (void)saveHistory(h.store, {{today(), day}}, today());
        h.start();
        h.advanceTo(10000);
        EXPECT_EQ(h.snap().today.activity.nudgesHeeded, count);
        EXPECT_EQ(h.snap().today.activity.goodSeconds, 6);
    }
}

TEST(ControllerRecording, AStartOnTheSameDayContinuesTheStoredTotals) {
    ControllerHarness h;
    h.onboarded();
    ActivityHistory history;
    DayActivity day = emptyDayActivity();
    day.goodSeconds = 100;
    day.alertCount = 2;
    history[today()] = day;
    (void)saveHistory(h.store, history, today());
    h.start();
    EXPECT_EQ(h.snap().today.activity.goodSeconds, 100);
    EXPECT_EQ(h.snap().today.activity.alertCount, 2);
    h.advanceTo(6000);
    EXPECT_EQ(h.snap().today.activity.goodSeconds, 102);
}

// ---- Teardown ----

TEST(ControllerTeardown, StopsEveryTimerTheCameraAndTheNudgeWindow) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.start();
    slumpAfterAbsence(h);
    h.advanceTo(20400);
    ASSERT_TRUE(h.snap().coach.warningActive);
    const int stopped = h.cameras.stopped;
    h.desktop.take();
    h.controller->stopMonitoring();
    EXPECT_EQ(h.cameras.stopped, stopped + 1);
    EXPECT_FALSE(h.controller->camera()) << "the stream is forgotten";
    EXPECT_EQ(h.desktop.take(), (std::vector<std::string>{"hide"}));
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);
    const auto last = h.controller->snapshot();
    const int detections = h.script.poseDetections;
    h.advance(60000);
    EXPECT_EQ(h.controller->snapshot(), last);
    EXPECT_EQ(h.script.poseDetections, detections);
    h.controller->startCalibration(CaptureMode::Good);
    h.controller->startCamera();
    h.advance(10000);
    EXPECT_EQ(h.scheduler.pendingCount(), 0u);
}

TEST(ControllerTeardown, AStartThatFinishesAfterTeardownIsDropped) {
    ControllerHarness h;
    h.onboarded();
    h.cameraOpenMs = 200;
    h.start();
    h.controller->stopMonitoring();
    EXPECT_EQ(h.cameras.started, 1);
    h.advanceTo(1000);
    EXPECT_EQ(h.cameras.stopped, 1) << "the late stream is closed at once";
    EXPECT_FALSE(h.cameras.current);
    EXPECT_EQ(h.snap().status, MonitorStatus::RequestingCamera);
}

}  // namespace
}  // namespace trellan::testing

namespace trellan::testing {
namespace {

// The events of a run as short texts, for comparing sequences.
std::vector<std::string> eventTexts(const std::vector<MonitorEvent>& events) {
    std::vector<std::string> texts;
    for (const MonitorEvent& event : events) {
        std::visit(
            [&](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, NudgeRaised>) {
                    texts.push_back("nudge:" + e.text);
                } else if constexpr (std::is_same_v<E, NudgeFixed>) {
                    texts.push_back(!e.heeded   ? "fixed:none"
                                    : *e.heeded ? "fixed:heeded"
                                                : "fixed:ignored");
                } else if constexpr (std::is_same_v<E, NoticeShown>) {
                    texts.push_back("notice:" + e.text);
                } else if constexpr (std::is_same_v<E, CalibrationFinished>) {
                    texts.push_back("calibration:" +
                                    std::string(e.failure ? calibrationFailureReason(*e.failure)
                                                          : std::string_view("ok")));
                } else if constexpr (std::is_same_v<E, PresenceChanged>) {
                    texts.push_back(std::string(presenceEventName(e.change)));
                } else if constexpr (std::is_same_v<E, StatusChanged>) {
                    texts.push_back("status:" + std::string(monitorStatusName(e.status)));
                } else if constexpr (std::is_same_v<E, CameraTroubleEvent>) {
                    texts.push_back("camera:" + std::string(cameraProblemName(e.problem)));
                } else {
                    texts.push_back("camera:recovered");
                }
            },
            event);
    }
    return texts;
}

TEST(ControllerEvents, AStartAPoorSpellAndItsFixAreToldInTheOrderTheyHappen) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.start();
    slumpAfterAbsence(h);
    h.advanceTo(25000);
    h.sit(uprightPose());
    h.advanceTo(28000);
    EXPECT_EQ(eventTexts(h.events),
              (std::vector<std::string>{"status:running", "calibration:ok", "away", "back",
                                        "nudge:A little closer than usual", "fixed:heeded"}));
}

TEST(ControllerEvents, EventsComeAfterTheSnapshotThatShowsThem) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.start();
    bool warningShownFirst = false;
    h.controller->setEventListener([&](const MonitorEvent& e) {
        if (std::holds_alternative<NudgeRaised>(e)) {
            warningShownFirst = h.controller->snapshot()->coach.warningActive;
        }
    });
    slumpAfterAbsence(h);
    h.advanceTo(20400);
    EXPECT_TRUE(warningShownFirst);
}

TEST(ControllerEvents, TooFarAndNearAreTold) {
    ControllerHarness h;
    h.startCalibrated();
    h.events.clear();
    h.sit(farPose());
    h.advanceTo(8000);
    h.sit(uprightPose());
    h.advanceTo(10000);
    EXPECT_EQ(eventTexts(h.events), (std::vector<std::string>{"too-far", "near"}));
}

TEST(ControllerEvents, AFailedCalibrationIsToldWithItsReason) {
    ControllerHarness h;
    h.onboarded();
    h.withBaseline();
    h.start();
    h.leave();  // nobody in view during the start-up capture
    h.runStartupCalibration();
    const auto texts = eventTexts(h.events);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "calibration:not-visible"), texts.end());
}

// A file that holds no video is not a camera the user was denied: it has a status and a
// problem of its own, named in the log, and "Try again" starts the camera anew.
TEST(ControllerProblems, AFileThatIsNoVideoHasItsOwnStatus) {
    for (const char* id : {"file:/home/me/notes.txt", "file:/home/me/song.flac"}) {
        SCOPED_TRACE(id);
        ControllerHarness h;
        h.onboarded();
        h.cameraOverride = id;
        h.cameras.notVideos.insert(id);
        // No webcam to fall back on; the chosen camera's reason is the one told.
        h.cameras.defaultFails = true;
        h.start();
        ASSERT_EQ(h.snap().status, MonitorStatus::NotAVideo);
        ASSERT_TRUE(h.snap().problem);
        EXPECT_EQ(h.snap().problem->camera, CameraProblem::NotAVideo);
        const std::string named = std::string("the file '") + (id + 5) + "' is not a video";
        EXPECT_NE(h.snap().problem->message.find(named), std::string::npos);
        EXPECT_TRUE(std::any_of(h.logs.begin(), h.logs.end(), [&](const std::string& line) {
            return line.find(named) != std::string::npos;
        }));
        h.cameras.notVideos.clear();
        h.controller->startCamera();
        EXPECT_EQ(h.snap().status, MonitorStatus::Running);
        EXPECT_FALSE(h.snap().problem);
    }
}

// A later launch with --camera hands its camera to the running program: a failed camera
// starts again with it, a running one switches; a pick on the settings page ends it.
TEST(ControllerProblems, ALaterLaunchsCameraTakesOverForTheRun) {
    ControllerHarness h;
    h.onboarded();
    h.cameras.defaultFails = true;  // no webcam
    h.start();
    ASSERT_EQ(h.snap().status, MonitorStatus::CameraDenied);

    h.controller->handle(command::UseCameraForRun{"demo"});
    EXPECT_EQ(h.snap().status, MonitorStatus::Running);
    EXPECT_EQ(h.cameras.requests.back(), "demo");

    const int started = h.cameras.started;
    h.controller->handle(command::UseCameraForRun{"file:/home/me/desk.mp4"});
    EXPECT_EQ(h.cameras.requests.back(), "file:/home/me/desk.mp4");
    EXPECT_EQ(h.cameras.started, started + 1);
    EXPECT_EQ(h.snap().status, MonitorStatus::Running);  // switched quietly

    // The stored choice wins again once the user picks on the settings page.
    h.cameras.defaultFails = false;
    SettingsPatch pick;
    pick.cameraDeviceId = std::optional<std::string>();
    h.controller->handle(command::ChangeSettings{pick});
    EXPECT_EQ(h.cameras.requests.back(), "");
}

TEST(ControllerProblems, ADeniedCameraNamesItsCauseAndAModelFailureItsMessage) {
    {
        ControllerHarness h;
        h.onboarded();
        h.cameras.defaultFails = true;
        h.start();
        ASSERT_EQ(h.snap().status, MonitorStatus::CameraDenied);
        ASSERT_TRUE(h.snap().problem);
        EXPECT_EQ(h.snap().problem->source, ProblemSource::Camera);
        EXPECT_EQ(h.snap().problem->camera, CameraProblem::NotFound);
        EXPECT_NE(h.snap().problem->message.find("no camera"), std::string::npos);
        EXPECT_EQ(h.snap().cameraName, "");
    }
    {
        ControllerHarness h;
        h.onboarded();
        h.script.poseCreationFails = true;
        h.start();
        ASSERT_EQ(h.snap().status, MonitorStatus::ModelError);
        ASSERT_TRUE(h.snap().problem);
        EXPECT_EQ(h.snap().problem->source, ProblemSource::Models);
        EXPECT_FALSE(h.snap().problem->message.empty());
        ASSERT_FALSE(h.logs.empty());
        EXPECT_NE(h.logs.front().find("landmark models"), std::string::npos);
    }
}

TEST(ControllerCommands, EachCommandReachesItsInput) {
    ControllerHarness h;
    h.startCalibrated();
    h.controller->handle(command::TogglePause{});
    EXPECT_TRUE(h.controller->settings().paused);
    h.controller->handle(command::TogglePause{});
    EXPECT_FALSE(h.controller->settings().paused);

    SettingsPatch patch;
    patch.nudgeThreshold = 80;
    h.controller->handle(command::ChangeSettings{patch});
    EXPECT_EQ(loadSettings(h.store).nudgeThreshold, 80);

    h.controller->handle(command::OpenCameraPrivacySettings{});
    EXPECT_EQ(h.desktop.calls.back(), "privacy");

    const int started = h.cameras.started;
    h.controller->handle(command::SessionLocked{});
    h.controller->handle(command::Wake{});
    EXPECT_EQ(h.cameras.started, started) << "nothing is renewed while the session is locked";
    h.controller->handle(command::SessionUnlocked{});
    EXPECT_EQ(h.cameras.started, started + 1);
    h.advanceTo(10000);
    h.controller->handle(command::Wake{});
    EXPECT_EQ(h.cameras.started, started + 2);

    h.controller->handle(command::StartCalibration{CaptureMode::Slouch});
    EXPECT_TRUE(h.controller->capture().isActive());
    EXPECT_EQ(h.snap().calibration.mode, CaptureMode::Slouch);
}

TEST(ControllerSettings, ChangesWrittenByAnotherProgramArriveWithinASecond) {
    ControllerHarness h;
    h.startCalibrated();
    // Another program writes the record while this one runs.
    storeSettings(h.store, [](Settings& s) { s.nudgeThreshold = 82; });
    h.advance(1000);
    EXPECT_EQ(h.controller->settings().nudgeThreshold, 82);
    EXPECT_EQ(h.snap().settings.nudgeThreshold, 82);

    // A change made here afterwards keeps the other program's change.
    h.controller->togglePause();
    const Settings stored = loadSettings(h.store);
    EXPECT_TRUE(stored.paused);
    EXPECT_EQ(stored.nudgeThreshold, 82);
}

TEST(ControllerSettings, AnUnreadableStoreIsNoChangeAndOwnChangesAreNotUndone) {
    ControllerHarness h;
    h.startCalibrated();
    h.controller->togglePause();
    ASSERT_TRUE(h.controller->settings().paused);
    h.store.setFailure(StoreFailure::All);
    h.advance(3000);
    EXPECT_TRUE(h.controller->settings().paused);
    h.store.setFailure(StoreFailure::Writes);
    h.controller->togglePause();  // dropped: the stored record still says paused
    h.advance(3000);
    EXPECT_FALSE(h.controller->settings().paused) << "a dropped write is not undone by the watch";
}

TEST(ControllerRecording, AFailingHistoryWriteIsLoggedOnceAndItsRecoveryOnce) {
    ControllerHarness h;
    h.startCalibrated();
    h.logs.clear();
    h.store.setFailure(StoreFailure::Writes);
    h.advanceTo(12000);
    ASSERT_EQ(h.logs.size(), 1u);
    EXPECT_NE(h.logs[0].find("warning: saving the activity history failed"), std::string::npos);
    h.store.setFailure(StoreFailure::None);
    h.advanceTo(15000);
    ASSERT_EQ(h.logs.size(), 2u);
    EXPECT_NE(h.logs[1].find("info:"), std::string::npos);
}

TEST(ControllerReadings, AReadingNamesTheFrameItWasMadeFrom) {
    ControllerHarness h;
    h.startCalibrated();
    h.advanceTo(7000);
    const auto reading = h.controller->latestReading();
    ASSERT_TRUE(reading);
    ASSERT_TRUE(h.cameras.current);
    // Fake frames come every 33 ms from the camera's start at 0: the tick at 6900 saw
    // frame 1 + 6900 / 33.
    EXPECT_EQ(reading->frameNumber, 1u + static_cast<std::uint64_t>(6900 / 33));
}

}  // namespace
}  // namespace trellan::testing
