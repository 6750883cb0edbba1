#include "views/main_screen_rules.h"

#include <gtest/gtest.h>

namespace trellan::views {
namespace {

TEST(DisplayScore, EndsSnapAndTheRestRoundsToFives) {
    const std::pair<int, int> cases[] = {{100, 100}, {98, 100}, {97, 95}, {63, 65}, {62, 60},
                                         {50, 50},   {3, 5},    {2, 0},   {0, 0}};
    for (const auto& [score, shown] : cases) {
        EXPECT_EQ(displayScore(score), shown) << "score " << score;
    }
}

TEST(WindowTitle, NamesThePage) {
    EXPECT_EQ(windowTitle(Page::None), "Trellan");
    EXPECT_EQ(windowTitle(Page::Dashboard), "Trellan — Dashboard");
    EXPECT_EQ(windowTitle(Page::Settings), "Trellan — Settings");
}

// A running, onboarded, analysing monitor with nothing else going on.
MonitorSnapshot running() {
    MonitorSnapshot s;
    s.status = MonitorStatus::Running;
    s.modelsReady = true;
    s.active = true;
    s.onboardingDone = true;
    return s;
}

TEST(MainLayers, EachLayerShowsUnderItsConditions) {
    struct Case {
        const char* name;
        std::function<void(MonitorSnapshot&, MainScreenInputs&)> set;
        MainLayers expected;
    };
    MainLayers camera;
    camera.scorePanel = true;
    camera.controlBar = true;
    auto with = [](MainLayers l, auto change) {
        change(l);
        return l;
    };
    const Case cases[] = {
        {"the camera screen", [](MonitorSnapshot&, MainScreenInputs&) {}, camera},
        {"starting the camera",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.status = MonitorStatus::RequestingCamera; },
         with(MainLayers{}, [](MainLayers& l) { l.loading = true; })},
        {"models still loading",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.modelsReady = false; },
         with(camera,
              [](MainLayers& l) {
                  l.scorePanel = false;
                  l.warmingUp = true;
              })},
        {"stepped away while paused: only stepped away",
         [](MonitorSnapshot& s, MainScreenInputs&) {
             s.steppedAway = true;
             s.active = false;
         },
         with(camera,
              [](MainLayers& l) {
                  l.scorePanel = false;
                  l.veil = Veil::SteppedAway;
              })},
        {"too far while paused: only the pause",
         [](MonitorSnapshot& s, MainScreenInputs&) {
             s.tooFarActive = true;
             s.active = false;
         },
         with(camera,
              [](MainLayers& l) {
                  l.scorePanel = false;
                  l.veil = Veil::Paused;
              })},
        {"too far", [](MonitorSnapshot& s, MainScreenInputs&) { s.tooFarActive = true; },
         with(camera,
              [](MainLayers& l) {
                  l.scorePanel = false;
                  l.veil = Veil::TooFar;
              })},
        {"a warning over the dashboard",
         [](MonitorSnapshot& s, MainScreenInputs& in) {
             s.coach.warningActive = true;
             in.page = Page::Dashboard;
         },
         with(MainLayers{},
              [](MainLayers& l) {
                  l.page = true;
                  l.centerMessage = true;
              })},
        {"a warning stays up while paused",
         [](MonitorSnapshot& s, MainScreenInputs&) {
             s.coach.warningActive = true;
             s.active = false;
         },
         with(camera,
              [](MainLayers& l) {
                  l.scorePanel = false;
                  l.veil = Veil::Paused;
                  l.centerMessage = true;
              })},
        {"the confirmation",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.coach.celebrating = true; },
         with(camera, [](MainLayers& l) { l.confirmation = true; })},
        {"reconnecting hides the update banner",
         [](MonitorSnapshot& s, MainScreenInputs& in) {
             s.cameraTrouble = true;
             in.updateKnown = true;
         },
         with(camera, [](MainLayers& l) { l.reconnecting = true; })},
        {"the update banner until dismissed",
         [](MonitorSnapshot&, MainScreenInputs& in) { in.updateKnown = true; },
         with(camera, [](MainLayers& l) { l.updateBanner = true; })},
        {"a camera error",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.status = MonitorStatus::CameraDenied; },
         with(MainLayers{}, [](MainLayers& l) { l.errorScreen = true; })},
        {"onboarding covers everything below it",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.onboardingDone = false; },
         with(MainLayers{}, [](MainLayers& l) { l.onboarding = true; })},
        {"a calibration countdown",
         [](MonitorSnapshot& s, MainScreenInputs&) {
             s.calibration.phase = CapturePhase::Countdown;
         },
         with(camera, [](MainLayers& l) { l.calibration = true; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorSnapshot s = running();
        MainScreenInputs in;
        c.set(s, in);
        EXPECT_EQ(mainLayers(s, in), c.expected);
    }
}

}  // namespace
}  // namespace trellan::views
