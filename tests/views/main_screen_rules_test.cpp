/*
 * Checks the main screen's pure rules: how the score is shown, where the nudge window and its
 * input region go, and which layers the window stacks for a monitor snapshot plus the window's
 * inputs. They also place banners, notices and the centre message around the Today card and the
 * buttons, and pick the texts and key actions for each state. Each rule takes plain values and
 * returns a value, so every test builds inputs, calls once and compares. followCapture is the one
 * rule that turns one window state into the next, from a capture's before and after views.
 */
#include "views/rules/main_screen_rules.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string_view>

#include "monitor/monitor_timing.h"

namespace trellan::views {
namespace {

TEST(DisplayScore, EndsSnapAndTheRestRoundsToFives) {
    // Each score goes to the nearest multiple of five: 63 to 65, 62 to 60, 3 to 5, 2 to 0 and 98
    // to 100.
    const std::pair<int, int> cases[] = {{100, 100}, {98, 100}, {97, 95}, {63, 65}, {62, 60},
                                         {50, 50},   {3, 5},    {2, 0},   {0, 0}};
    for (const auto& [score, shown] : cases) {
        EXPECT_EQ(displayScore(score), shown) << "score " << score;
    }
}

// X11 moves the nudge window to nudgePosition; a layer-shell compositor anchors it to the
// corner with nudgeEdgeMargins. Both must land on the same pixels of any work area.
TEST(NudgePlacement, X11PositionAndLayerShellMarginsMeetInTheSameCorner) {
    struct Case {
        const char* name;
        WorkArea area;
        Position expected;
    };
    // The whole-screen case works out to 1280 - 992 = 288 px for the window's width plus its right
    // margin, and 800 - 574 = 226 px for its height plus its bottom margin. A 64 px dock on the
    // left leaves the same right edge, so the position is the same.
    const Case cases[] = {
        {"whole screen", {0, 0, 1280, 800}, {992, 574}},
        {"panel on top", {0, 32, 1920, 1048}, {1632, 854}},
        {"second screen to the right", {1920, 0, 1280, 1024}, {2912, 798}},
        {"dock on the left", {64, 0, 1216, 800}, {992, 574}},
    };
    // One set of margins serves every work area, because the margins are measured from its right
    // and bottom edges.
    const EdgeMargins margins = nudgeEdgeMargins();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Position at = nudgePosition(c.area);
        EXPECT_EQ(at, c.expected);
        EXPECT_EQ(at.x + MonitorTiming::nudgeWindowWidth + margins.right, c.area.x + c.area.width);
        EXPECT_EQ(at.y + MonitorTiming::nudgeWindowHeight + margins.bottom,
                  c.area.y + c.area.height);
    }
}

TEST(NudgePlacement, OnlyTheCardTakesThePointer) {
    // The card shows the 248 x 186 snapshot, inset from the window's top left corner.
    EXPECT_EQ(nudgeCardRect(), (CardRect{18, 18, 248, 186}));
    // The card lies inside the nudge window on both axes.
    const CardRect card = nudgeCardRect();
    EXPECT_LE(card.x + card.width, MonitorTiming::nudgeWindowWidth);
    EXPECT_LE(card.y + card.height, MonitorTiming::nudgeWindowHeight);
}

// The window system counts device pixels: a scaled card must still take the pointer up to
// every edge it draws, and never a margin's whole pixel beyond it.
TEST(NudgePlacement, TheInputRegionCoversTheCardInDevicePixels) {
    struct Case {
        double ratio;
        CardRect input;
    };
    // Each edge is multiplied by the ratio, so 1.5 gives whole edges from 27 to 399, which is 372
    // wide. A ratio of zero or NaN is treated like 1.
    const Case cases[] = {
        {1, {18, 18, 248, 186}},
        {2, {36, 36, 496, 372}},
        {1.5, {27, 27, 372, 279}},
        {1.25, {22, 22, 311, 233}},  // 22.5 .. 332.5 and 22.5 .. 255 grow outwards
        {0, {18, 18, 248, 186}},     // no ratio known: logical pixels
        {std::numeric_limits<double>::quiet_NaN(), {18, 18, 248, 186}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        EXPECT_EQ(nudgeInputRect(c.ratio), c.input);
    }
}

TEST(WindowTitle, NamesThePage) {
    // Page::None gives only the program's name; every other page is added after a dash.
    EXPECT_EQ(windowTitle(Page::None), "Trellan");
    EXPECT_EQ(windowTitle(Page::Dashboard), "Trellan — Dashboard");
    EXPECT_EQ(windowTitle(Page::Settings), "Trellan — Settings");
    EXPECT_EQ(windowTitle(Page::Calibration), "Trellan — Calibration");
}

// A running, onboarded, analysing monitor with nothing else going on.
MonitorSnapshot running() {
    // In this state the camera screen shows only the score panel and the control bar.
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
    // These are the layers of the plain camera screen. Most expected values are these with a few
    // fields changed.
    MainLayers camera;
    camera.scorePanel = true;
    camera.controlBar = true;
    // Takes a copy of the base layers, applies the change and returns the copy, so each case
    // states only how it differs.
    auto with = [](MainLayers l, auto change) {
        change(l);
        return l;
    };
    // A camera still starting, a camera error or unfinished onboarding replaces the whole screen.
    // Models that are not ready swap the score panel for the warming-up layer. Being away outranks
    // the pause veil, while being too far does not. A warning over the dashboard shows only the
    // page and the centre message. The reconnecting pill takes the update banner's place, and a
    // store error goes over either onboarding or the camera screen.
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
        {"a file that is not a video",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.status = MonitorStatus::NotAVideo; },
         with(MainLayers{}, [](MainLayers& l) { l.errorScreen = true; })},
        {"onboarding covers everything below it",
         [](MonitorSnapshot& s, MainScreenInputs&) { s.onboardingDone = false; },
         with(MainLayers{}, [](MainLayers& l) { l.onboarding = true; })},
        {"a store that cannot be opened, over onboarding",
         [](MonitorSnapshot& s, MainScreenInputs& in) {
             s.onboardingDone = false;
             in.storeProblem = "store /x: cannot open";
         },
         with(MainLayers{},
              [](MainLayers& l) {
                  l.onboarding = true;
                  l.storeError = true;
              })},
        {"a store that cannot be opened, over the camera screen",
         [](MonitorSnapshot&, MainScreenInputs& in) { in.storeProblem = "store /x: read-only"; },
         with(camera, [](MainLayers& l) { l.storeError = true; })},
        {"a calibration countdown",
         [](MonitorSnapshot& s, MainScreenInputs&) {
             s.calibration.phase = CapturePhase::Countdown;
         },
         with(camera, [](MainLayers& l) { l.calibration = true; })},
    };
    // Every case starts from the running snapshot and default inputs, so only what the case sets
    // differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorSnapshot s = running();
        MainScreenInputs in;
        c.set(s, in);
        EXPECT_EQ(mainLayers(s, in), c.expected);
    }
}

// The models travel inside the program: the way on is trying again, then reinstalling.
TEST(ErrorTexts, AModelErrorSendsNobodyToTheirConnection) {
    MonitorSnapshot s;
    s.status = MonitorStatus::ModelError;
    s.problem = MonitorProblem{ProblemSource::Models, CameraProblem::Failed, "missing"};
    const ErrorTexts texts = errorTexts(s);
    EXPECT_EQ(texts.detail.find("connection"), std::string::npos) << texts.detail;
    EXPECT_NE(texts.detail.find("reinstall Trellan"), std::string::npos) << texts.detail;
}

// A 640 px tall window of width `w`: the Today card is 248 px wide, 20 px from the top and right
// edges; the buttons are 58 px tall, 28 px from the bottom.
ScreenBox todayCardIn(double w) {
    // Boxes are left, top, right and bottom. This card spans 248 px, from w - 268 to w - 20, and
    // 266 px, from 20 down to 286.
    return ScreenBox{w - 268, 20, w - 20, 286};
}
ScreenBox buttonsIn(double w) {
    // The buttons span 194 px and end 24 px from the right. They run from 554 to 612, which is 28
    // px above the 640 px bottom.
    return ScreenBox{w - 218, 554, w - 24, 612};
}

TEST(UpdateBannerSpot, CentredAtTheTopOrAboveTheButtons) {
    struct Case {
        const char* name;
        double windowWidth;
        double bannerWidth;
        std::optional<ScreenBox> card;
        std::optional<ScreenBox> controls;
        BannerSpot spot;
    };
    // The banner is 50 px tall. The placement keeps kUpdateBannerRoomPx (500) for any banner.
    const Case cases[] = {
        {"nothing in the way", 900, 380, std::nullopt, std::nullopt, {260, 20}},
        {"a wide window", 1400, 380, todayCardIn(1400), buttonsIn(1400), {510, 20}},
        {"the room ends exactly 12 px from the card",
         1060,
         380,
         todayCardIn(1060),
         buttonsIn(1060),
         {340, 20}},
        {"a pixel narrower: above the buttons",
         1059,
         380,
         todayCardIn(1059),
         buttonsIn(1059),
         {339.5, 492}},
        {"a short text goes where a long one would",
         1059,
         200,
         todayCardIn(1059),
         buttonsIn(1059),
         {429.5, 492}},
        {"a banner wider than the room decides by its own width",
         1100,
         560,
         todayCardIn(1100),
         buttonsIn(1100),
         {270, 492}},
        {"no buttons: 20 px from the bottom", 900, 380, todayCardIn(900), std::nullopt, {260, 570}},
        {"the narrowest window", 560, 380, todayCardIn(560), buttonsIn(560), {90, 492}},
        {"wider than the window", 400, 420, todayCardIn(400), buttonsIn(400), {20, 492}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(updateBannerSpot(c.windowWidth, 640, c.bannerWidth, 50, c.card, c.controls),
                  c.spot);
    }
}

TEST(CenterMessageDrop, ClearsTheTodayCardOnlyWhereItWouldRunIntoIt) {
    struct Case {
        const char* name;
        double windowWidth;
        double width;
        double height;
        bool card;
        double drop;
    };
    // The card as above, its bottom at 286.
    const Case cases[] = {
        {"a one-line warning passes under the card", 900, 450, 44, true, 0},
        {"a two-line notice is moved to 12 px under the card", 900, 800, 88, true, 22},
        {"three lines move further", 900, 800, 132, true, 44},
        {"a wide window leaves it clear of the card's side", 1600, 800, 88, true, 0},
        {"clear by exactly 12 px at the side", 1600, 1040, 88, true, 0},
        {"two pixels wider: moved", 1600, 1042, 88, true, 22},
        {"no card: centred", 900, 800, 88, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a card the message is simply centred.
        const std::optional<ScreenBox> card =
            c.card ? std::optional(todayCardIn(c.windowWidth)) : std::nullopt;
        EXPECT_EQ(centerMessageDrop(c.windowWidth, 640, c.width, c.height, card), c.drop);
    }
}

TEST(NoticeSpot, PlacedForItsOwnWidthAndBesideOtherPills) {
    struct Case {
        const char* name;
        double windowWidth;
        double noticeWidth;
        std::vector<ScreenBox> others;
        BannerSpot spot;
    };
    // The notice is 36 px tall.
    const ScreenBox reconnecting{345, 20, 555, 56};
    // A 300 px notice at 900 spans 300 to 600, which is 32 px clear of the card at 632, so it
    // stays on top. A 540 px notice would reach 720, so it goes above the buttons, at 554 - 12 -
    // 36 = 506. Pills on the same edge push it 8 px past them: under a banner ending at 70 it sits
    // at 78, and over one starting at 492 it sits at 448. Past two stacked pills it ends up below
    // the lower one, at 122, whichever is listed first.
    const Case cases[] = {
        {"a short notice stays at the top where a banner would not", 900, 300, {}, {300, 20}},
        {"a long one goes above the buttons", 900, 540, {}, {180, 506}},
        {"at the top, under the banner", 1400, 540, {{450, 20, 950, 70}}, {430, 78}},
        {"at the bottom, over the banner", 900, 540, {{200, 492, 700, 542}}, {180, 448}},
        {"a pill on the other side changes nothing", 900, 300, {{200, 492, 700, 542}}, {300, 20}},
        {"under the reconnecting pill", 900, 300, {reconnecting}, {300, 64}},
        {"past two pills, in either order",
         1400,
         540,
         {{450, 64, 950, 114}, {595, 20, 805, 56}},
         {430, 122}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case places the card and the buttons for its own window width.
        EXPECT_EQ(noticeSpot(c.windowWidth, 640, c.noticeWidth, 36, todayCardIn(c.windowWidth),
                             buttonsIn(c.windowWidth), c.others),
                  c.spot);
    }
}

TEST(ErrorTexts, EachCauseSaysWhatToDo) {
    struct Case {
        const char* name;
        MonitorStatus status;
        std::optional<MonitorProblem> problem;
        std::string_view title;
        std::string_view settingsButton;
    };
    // Only a permission problem offers the camera settings button. A denied camera with no known
    // cause gets the permission title without that button.
    const Case cases[] = {
        {"model", MonitorStatus::ModelError,
         MonitorProblem{ProblemSource::Models, CameraProblem::Failed, "missing"},
         "We couldn't load the posture model.", ""},
        {"no camera", MonitorStatus::CameraDenied,
         MonitorProblem{ProblemSource::Camera, CameraProblem::NotFound, "none"},
         "Trellan couldn't find a camera.", ""},
        {"busy", MonitorStatus::CameraDenied,
         MonitorProblem{ProblemSource::Camera, CameraProblem::Busy, "busy"},
         "Your camera is in use by another app.", ""},
        {"permission", MonitorStatus::CameraDenied,
         MonitorProblem{ProblemSource::Camera, CameraProblem::Permission, "denied"},
         "Trellan needs camera access to read your posture.", "Open Camera Settings"},
        {"no cause", MonitorStatus::CameraDenied, std::nullopt,
         "Trellan needs camera access to read your posture.", ""},
        {"not a video", MonitorStatus::NotAVideo,
         MonitorProblem{ProblemSource::Camera, CameraProblem::NotAVideo, "a text"},
         "The file chosen as the camera isn't a video.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorSnapshot s;
        s.status = c.status;
        s.problem = c.problem;
        const ErrorTexts texts = errorTexts(s);
        EXPECT_EQ(texts.title, c.title);
        // Every camera problem offers the cameras there are; the models' does not.
        EXPECT_EQ(offersCameraChoice(s), c.status != MonitorStatus::ModelError);
        EXPECT_FALSE(texts.detail.empty());
        EXPECT_EQ(texts.settingsButton, c.settingsButton);
    }
}

TEST(CaptureResultTexts, TheResultCardSaysWhatWasSavedOrWhy) {
    struct Case {
        const char* name;
        CapturePhase phase;
        CaptureMode mode;
        CaptureResultTexts expected;
    };
    // Every case stores this as the capture's error message, but only the Error phase shows it, in
    // either mode.
    const std::string_view moved = "You moved during the countdown — hold the pose and try again.";
    // A saved capture gives a title and a detail that depend on the mode, with the last field
    // false. A failure gives the stored message, no detail and the last field true. A capture that
    // is still counting down or idle gives an empty result.
    const Case cases[] = {
        {"good saved",
         CapturePhase::Done,
         CaptureMode::Good,
         {"Baseline saved.", "This posture is your 100.", false}},
        {"slouch saved",
         CapturePhase::Done,
         CaptureMode::Slouch,
         {"Slouch recorded.", "Scoring is now tuned to your range.", false}},
        {"failed", CapturePhase::Error, CaptureMode::Good, {moved, "", true}},
        {"failed slouch", CapturePhase::Error, CaptureMode::Slouch, {moved, "", true}},
        {"counting", CapturePhase::Countdown, CaptureMode::Good, {}},
        {"idle", CapturePhase::Idle, CaptureMode::Good, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureView capture;
        capture.phase = c.phase;
        capture.mode = c.mode;
        capture.errorMsg = std::string(moved);
        EXPECT_EQ(captureResultTexts(capture), c.expected);
    }
}

TEST(CalibrationPanelTexts, ButtonsAndCaptionsFollowWhatWasCaptured) {
    struct Case {
        const char* name;
        bool baseline;
        bool slouch;
        bool calibrated;
        std::string_view goodButton;
        std::string_view goodCaption;
        std::string_view slouchButton;
        bool slouchEnabled;
        std::string_view slouchCaption;
    };
    // The good button reads "✓ Calibrated" only just after calibrating. The slouch button stays
    // disabled until a baseline exists, and a recorded slouch changes both its label and its
    // caption.
    const Case cases[] = {
        {"nothing yet", false, false, false, "Calibrate posture",
         "No baseline yet — calibrate to start scoring.", "Record your slouch", false,
         "Calibrate your good posture first."},
        {"baseline", true, false, false, "Recalibrate posture",
         "A baseline is set. Recalibrate any time your setup changes.", "Record your slouch", true,
         "Not recorded yet — scoring uses standard thresholds."},
        {"just calibrated", true, false, true, "✓ Calibrated",
         "A baseline is set. Recalibrate any time your setup changes.", "Record your slouch", true,
         "Not recorded yet — scoring uses standard thresholds."},
        {"slouch too", true, true, false, "Recalibrate posture",
         "A baseline is set. Recalibrate any time your setup changes.", "Re-record your slouch",
         true, "Slouch recorded — scoring is personalized to your range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureView capture;
        capture.baselineExists = c.baseline;
        capture.slouchCaptured = c.slouch;
        capture.calibrated = c.calibrated;
        const CalibrationPanelTexts t = calibrationPanelTexts(capture);
        EXPECT_EQ(t.goodButton, c.goodButton);
        EXPECT_EQ(t.goodConfirmed, c.calibrated);
        EXPECT_EQ(t.goodCaption, c.goodCaption);
        EXPECT_EQ(t.slouchButton, c.slouchButton);
        EXPECT_EQ(t.slouchEnabled, c.slouchEnabled);
        EXPECT_EQ(t.slouchCaption, c.slouchCaption);
    }
}

TEST(FollowCapture, ACaptureClosesThePageAndAFailureWithoutBaselineAsksForOne) {
    // Builds a capture view with only its phase, mode and baseline flag set.
    auto view = [](CapturePhase phase, CaptureMode mode, bool baseline) {
        CaptureView v;
        v.phase = phase;
        v.mode = mode;
        v.baselineExists = baseline;
        return v;
    };
    struct Case {
        const char* name;
        CaptureView before;
        CaptureView after;
        Page page;
        bool prompt;
    };
    using P = CapturePhase;
    using M = CaptureMode;
    // Starting a capture, Idle to Countdown, closes the page and drops the prompt. Every other
    // step leaves the page open and keeps a raised prompt up.
    const Case cases[] = {
        {"start closes", view(P::Idle, M::Good, true), view(P::Countdown, M::Good, true),
         Page::None, false},
        {"counting keeps", view(P::Countdown, M::Good, true), view(P::Countdown, M::Good, true),
         Page::Calibration, true},
        {"failed without baseline", view(P::Countdown, M::Good, false),
         view(P::Error, M::Good, false), Page::Calibration, true},
        {"failed with baseline", view(P::Countdown, M::Good, true), view(P::Error, M::Good, true),
         Page::Calibration, true},
        {"slouch failed", view(P::Countdown, M::Slouch, false), view(P::Error, M::Slouch, false),
         Page::Calibration, true},
        {"saved", view(P::Countdown, M::Good, false), view(P::Done, M::Good, true),
         Page::Calibration, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainScreenInputs in;
        in.page = Page::Calibration;
        in.baselinePrompt = true;
        MainScreenInputs out = followCapture(in, c.before, c.after);
        EXPECT_EQ(out.page, c.page);
        EXPECT_EQ(out.baselinePrompt, c.prompt);
        // From a window without the prompt, only a failed first calibration raises it.
        in.baselinePrompt = false;
        // A failed slouch capture without a baseline does not raise the prompt; only a failed
        // good-posture capture does.
        out = followCapture(in, c.before, c.after);
        EXPECT_EQ(out.baselinePrompt, std::string_view(c.name) == "failed without baseline");
    }
}

TEST(MainLayers, TheBaselinePromptWaitsForTheCaptureToEnd) {
    MonitorSnapshot s;
    s.status = MonitorStatus::Running;
    s.onboardingDone = true;
    MainScreenInputs in;
    EXPECT_FALSE(mainLayers(s, in).baselinePrompt);
    in.baselinePrompt = true;
    EXPECT_TRUE(mainLayers(s, in).baselinePrompt);
    // An Error phase keeps the calibration layer up and holds the prompt back while that phase
    // lasts.
    s.calibration.phase = CapturePhase::Error;
    EXPECT_FALSE(mainLayers(s, in).baselinePrompt);
    EXPECT_TRUE(mainLayers(s, in).calibration);
}

// The store error names its cause and what going on without a store means.
TEST(StoreErrorTexts, NameTheCauseAndTheWayOn) {
    // One problem is a path too long for SQLite and the other a file that is not a database. The
    // title and the button text are the same for both.
    for (const char* problem :
         {"store /home/u/.local/share/trellan/trellan.sqlite3: cannot open: its full path is 620 "
          "bytes long, and SQLite opens paths of at most 504 bytes",
          "store /data/trellan.sqlite3: not a readable database (file is not a database)"}) {
        SCOPED_TRACE(problem);
        const StoreErrorTexts texts = storeErrorTexts(problem);
        EXPECT_EQ(texts.title, "Trellan can't open the file it keeps your data in.");
        // rfind from position 0 can only match at the start, so this checks that the detail begins
        // with the problem text.
        EXPECT_EQ(texts.detail.rfind(problem, 0), 0u) << texts.detail;
        EXPECT_NE(texts.detail.find("will not be kept"), std::string::npos) << texts.detail;
        EXPECT_EQ(texts.continueButton, "Continue without saving");
    }
}

TEST(ScoreAnnouncement, NamesTheScoreAndTheRowsToFix) {
    struct Case {
        int score;
        bool head, shoulders, screen;
        const char* text;
    };
    // The rows whose flag is false are named, joined by commas and a final "and". When all three
    // flags are true, the sentence says they look good.
    const Case cases[] = {
        {85, true, true, true, "Posture score 85. Head, shoulders and screen distance look good."},
        {60, false, true, true, "Posture score 60. Check your head."},
        {40, false, false, true, "Posture score 40. Check your head and your shoulders."},
        {5, false, false, false,
         "Posture score 5. Check your head, your shoulders and your distance from the screen."},
        {70, true, true, false, "Posture score 70. Check your distance from the screen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scoreAnnouncement(c.score, c.head, c.shoulders, c.screen), c.text);
    }
}

TEST(KeyAction, OnboardingOwnsTheKeysAndTheCameraScreenPausesAndCloses) {
    using K = WindowKey;
    using A = KeyAction;
    struct Case {
        const char* what;
        K key;
        KeyContext context;
        A action;
    };
    // The context's first field marks the onboarding flow. There Space and Enter press the primary
    // button unless a control has focus, and Escape does nothing, even over a page left open.
    // Outside the flow, Space toggles the pause unless something has focus, and Escape closes a
    // page but does nothing on the camera screen.
    const Case cases[] = {
        {"space on the camera screen", K::Space, {false, Page::None, false}, A::TogglePause},
        {"space on the dashboard, nothing focused",
         K::Space,
         {false, Page::Dashboard, false},
         A::TogglePause},
        {"space on a slider", K::Space, {false, Page::Settings, true}, A::None},
        {"escape on a page", K::Escape, {false, Page::Settings, true}, A::ClosePage},
        {"escape on the calibration view",
         K::Escape,
         {false, Page::Calibration, false},
         A::ClosePage},
        {"escape on the camera screen", K::Escape, {false, Page::None, false}, A::None},
        {"enter on the camera screen", K::Enter, {false, Page::None, false}, A::None},
        {"other key", K::Other, {false, Page::Dashboard, false}, A::None},
        // The flow: never the monitor.
        {"space in the flow", K::Space, {true, Page::None, false}, A::PressPrimary},
        {"enter in the flow", K::Enter, {true, Page::None, false}, A::PressPrimary},
        {"space on a control of the flow", K::Space, {true, Page::None, true}, A::None},
        {"escape in the flow", K::Escape, {true, Page::None, false}, A::None},
        {"escape in the flow over a stale page", K::Escape, {true, Page::Settings, false}, A::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keyAction(c.key, c.context), c.action);
    }
}

}  // namespace
}  // namespace trellan::views
