// The camera keeper's rules on made-up time: fallback to the default camera, one start at a
// time, renewal of ended, muted and frozen streams at most every 1500 ms, the session gate,
// and the trouble and recovery events.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/camera/camera_keeper.h"
#include "monitor/manual_scheduler.h"
#include "monitor/monitor_status.h"
#include "monitor_fakes.h"

namespace trellan::testing {
namespace {

// A keeper with fake cameras, and a 150 ms tick that looks for fresh frames from the moment
// a stream plays, as the controller's tick does.
struct KeeperHarness {
    // The fake clock starts at 100000 ms, and tests speak in elapsed time from here:
    // advanceTo(6000) moves the scheduler to 106000.
    static constexpr double kStartMs = 100'000;

    ManualClock clock;
    ManualScheduler scheduler{clock};
    FakeCameras cameras{clock};
    std::optional<std::string> deviceId;
    // A positive value makes make() install a background runner that does the open work at once
    // but schedules its finish this many ms later, so a test can cancel or lock between the two.
    double cameraOpenMs = 0;  // 0 opens a camera at once, inline
    bool capturing = false;
    // The next three count calls of the playing, denied and fresh-frame paths, for the tests to
    // compare before and after a step.
    int playing = 0;
    int denied = 0;
    int fresh = 0;
    std::vector<MonitorEvent> events;
    std::vector<std::string> logs;
    // Built only by make(), since its hooks capture this harness and read its fields when called.
    std::unique_ptr<CameraKeeper> keeper;
    Timer tick;

    KeeperHarness() { clock.setMonotonicMs(kStartMs); }

    void make(bool sessionActive = true) {
        BackgroundRunner background;
        if (cameraOpenMs > 0) {
            background = [this](std::function<void()> work, std::function<void()> finish) {
                work();
                scheduler.schedule(cameraOpenMs, std::move(finish));
            };
        }
        CameraKeeper::Hooks hooks;
        hooks.deviceId = [this] { return deviceId; };
        // Each play starts the 150 ms tick from that moment, so the tests count ticks from the
        // latest play: with an inline open at 0, ticks fall at 150, 300 and so on.
        hooks.playing = [this] {
            ++playing;
            tick.startRepeating(scheduler, 150, [this] {
                // A tick counts only frames the keeper reports as new, so a frozen or muted stream
                // adds nothing to fresh.
                if (keeper->takeFreshFrame()) ++fresh;
            });
        };
        hooks.denied = [this] { ++denied; };
        hooks.holdsFrames = [this] { return capturing; };
        hooks.event = [this](const MonitorEvent& e) { events.push_back(e); };
        // The keeper gets the fake camera factory, the runner (empty when cameraOpenMs is 0), a
        // logger that keeps each message for the log-once checks, the hooks and the starting
        // session state.
        keeper = std::make_unique<CameraKeeper>(
            scheduler, clock, cameras.factory(), std::move(background),
            [this](LogLevel, std::string_view m) { logs.emplace_back(m); }, std::move(hooks),
            sessionActive);
    }
    // Most tests use this: an active session and an immediate start, inline unless cameraOpenMs
    // was set first.
    void start() {
        make();
        keeper->start();
    }
    void advanceTo(double elapsedMs) { scheduler.advanceTo(kStartMs + elapsedMs); }
    // Counts recorded events that match the predicate; troubles() and recoveries() count by event
    // type.
    std::size_t count(const auto& predicate) const {
        std::size_t n = 0;
        for (const MonitorEvent& e : events) n += predicate(e) ? 1 : 0;
        return n;
    }
    std::size_t troubles() const {
        return count(
            [](const MonitorEvent& e) { return std::holds_alternative<CameraTroubleEvent>(e); });
    }
    std::size_t recoveries() const {
        return count(
            [](const MonitorEvent& e) { return std::holds_alternative<CameraRecovered>(e); });
    }
};

// The keeper asks for the chosen node and then asks again; the test expects one play, no denial
// and no problem, so the fallback is not reported.
TEST(CameraKeeperTest, AMissingChosenCameraGivesWayToTheDefaultSilently) {
    KeeperHarness h;
    h.deviceId = "/dev/video7";
    h.cameras.missing = {"/dev/video7"};
    h.start();
    EXPECT_EQ(h.cameras.requests, (std::vector<std::string>{"/dev/video7", ""}));
    EXPECT_EQ(h.playing, 1);
    EXPECT_EQ(h.denied, 0);
    EXPECT_TRUE(h.keeper->isLive());
    EXPECT_FALSE(h.keeper->problem());
}

TEST(CameraKeeperTest, AFailedStartIsDeniedWithItsCauseAndLoggedOnce) {
    struct Case {
        const char* name;
        bool exclusiveAndHeld;
        CameraProblem problem;
    };
    const Case cases[] = {
        {"no camera", false, CameraProblem::NotFound},
        {"held by another stream", true, CameraProblem::Busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeeperHarness h;
        // Built without starting, because the held camera or the failing default must be arranged
        // before the keeper's first attempt.
        h.make();
        std::unique_ptr<CameraSource> other;
        if (c.exclusiveAndHeld) {
            h.cameras.exclusive = true;
            // A second stream from the same fake factory takes the camera first, so with exclusive
            // set the keeper's open meets a held device.
            other = h.cameras.factory()(std::nullopt);
            ASSERT_TRUE(other->start(std::nullopt));
        } else {
            h.cameras.defaultFails = true;
        }
        h.keeper->start();
        EXPECT_EQ(h.denied, 1);
        ASSERT_TRUE(h.keeper->problem());
        EXPECT_EQ(h.keeper->problem()->camera, c.problem);
        ASSERT_EQ(h.troubles(), 1u);
        EXPECT_EQ(std::get<CameraTroubleEvent>(h.events.back()).problem, c.problem);
        // The second start fails the same way; the log must still hold one entry.
        h.keeper->start();
        EXPECT_EQ(h.logs.size(), 1u) << "a failure that repeats is logged once";
        // Releases the held stream before the case's harness is destroyed.
        if (other) other->stop();
    }
}

// A start error's cause travels in its kind; its code names it for the log. Any other
// failure, even one that names a camera, is a plain one.
TEST(CameraKeeperTest, StartErrorsCarryTheirCause) {
    struct Case {
        CameraProblem problem;
        const char* code;
    };
    const Case cases[] = {
        {CameraProblem::NotFound, "camera-not-found"},
        {CameraProblem::Busy, "camera-busy"},
        {CameraProblem::Permission, "camera-permission"},
        {CameraProblem::NotAVideo, "camera-not-a-video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // cameraError builds a failed result; its error carries both the code checked here and the
        // kind that cameraProblemOf reads back.
        const Error e = cameraError(c.problem, "why").error;
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, "why");
        EXPECT_EQ(cameraProblemOf(e), c.problem);
    }
    // A code of "camera" or an Io kind is not a start-error cause, so both fall back to Failed.
    EXPECT_EQ(cameraProblemOf(Error{"camera", "could not be opened"}), CameraProblem::Failed);
    EXPECT_EQ(cameraProblemOf(Error{"io", "cannot read", ErrorKind::Io}), CameraProblem::Failed);
}

TEST(CameraKeeperTest, ACancelledStartChangesNothing) {
    KeeperHarness h;
    h.cameraOpenMs = 200;
    h.make();
    bool cancel = false;
    std::optional<bool> result;
    // The open runs at once but its finish waits 200 ms; the cancel predicate turns true before
    // then, so by 500 the callback must report false with no camera kept and no play.
    h.keeper->start({[&] { return cancel; }, false}, [&](bool ok) { result = ok; });
    cancel = true;
    h.advanceTo(500);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_FALSE(h.keeper->camera());
    EXPECT_EQ(h.playing, 0);
}

TEST(CameraKeeperTest, AFrozenCameraIsRenewedOnThe21stStalledTickAndRecovers) {
    KeeperHarness h;
    h.start();
    h.advanceTo(6000);
    // The stream last plays at 0, so ticks fall on multiples of 150; 6150 through 9000 is (9000 -
    // 6150) / 150 + 1 = 20 stalled ticks.
    h.cameras.current->freeze();
    // Ticks at 6150 .. 9000 are stalled ticks 1 .. 20.
    h.advanceTo(9000);
    EXPECT_EQ(h.keeper->stallCount(), 20);
    EXPECT_EQ(h.cameras.started, 1);
    // The 21st stalled tick renews: a second start, the stall count back to 0 and one trouble
    // event, but no recovery until a frame arrives.
    h.advanceTo(9150);
    EXPECT_EQ(h.cameras.started, 2);
    EXPECT_EQ(h.keeper->stallCount(), 0);
    EXPECT_EQ(h.troubles(), 1u);
    EXPECT_EQ(h.recoveries(), 0u);
    // The renewed stream played at 9150, so its first tick is 9300, which sees a fresh frame and
    // reports the recovery.
    h.advanceTo(9300);
    EXPECT_EQ(h.recoveries(), 1u) << "frames flow from the new stream";
}

TEST(CameraKeeperTest, AFrozenWebcamIsReleasedBeforeItIsOpenedAgain) {
    // A webcam streams to one reader at a time: were the frozen stream kept open until the
    // new one plays, the new one could never open and the freeze would last for ever.
    KeeperHarness h;
    h.cameras.exclusive = true;
    h.start();
    h.advanceTo(6000);
    h.cameras.current->freeze();
    h.advanceTo(9150);
    EXPECT_EQ(h.cameras.started, 2);
    ASSERT_TRUE(h.cameras.current);
    EXPECT_TRUE(h.cameras.current->isLive());
    // After the renewal at 9150, ticks at 9300, 9450 and 9600 must count new frames.
    const int before = h.fresh;
    h.advanceTo(9600);
    EXPECT_GT(h.fresh, before) << "frames flow again";
}

TEST(CameraKeeperTest, AnEndedStreamReconnectsAtOnceThenEvery1500msWhileItFails) {
    KeeperHarness h;
    // Each open takes 200 ms, so the first play is at 200 and ticks fall at 200 + 150 k.
    h.cameraOpenMs = 200;
    h.start();
    h.advanceTo(7000);
    // Every later open of the default fails until this is cleared.
    h.cameras.defaultFails = true;
    const std::size_t before = h.cameras.requests.size();
    h.cameras.current->end();
    h.advanceTo(7000);  // the signal lands on the monitor's thread
    EXPECT_TRUE(h.keeper->trouble()) << "\"Reconnecting camera…\" during the attempt";
    ASSERT_EQ(h.troubles(), 1u);
    EXPECT_EQ(std::get<CameraTroubleEvent>(h.events.back()).problem, CameraProblem::Ended);
    // Ending the stream brings exactly one new request at 7000, before any tick.
    EXPECT_EQ(h.cameras.requests.size(), before + 1);
    // The failed open finishes at 7200; the keeper leaves the reconnecting state though the camera
    // is still gone.
    h.advanceTo(7200);
    EXPECT_FALSE(h.keeper->trouble());
    // The camera is gone: ticks (200 + 150 k, the first camera opened at 200) ask again
    // once 1500 ms have passed since the last attempt: 8600, 10100, 11600.
    h.advanceTo(8599);
    EXPECT_EQ(h.cameras.requests.size(), before + 1);
    h.advanceTo(8600);
    EXPECT_EQ(h.cameras.requests.size(), before + 2);
    h.advanceTo(11600);
    EXPECT_EQ(h.cameras.requests.size(), before + 4);
    EXPECT_EQ(h.denied, 0) << "silent restarts are never denied";
    EXPECT_EQ(h.troubles(), 1u) << "one trouble event, however many attempts";

    // The next attempt is 1500 ms after 11600, at 13100, and its open finishes 200 ms later.
    h.cameras.defaultFails = false;
    h.advanceTo(13300);  // attempt at 13100, open at 13300
    EXPECT_TRUE(h.cameras.current && h.cameras.current->isLive());
    EXPECT_FALSE(h.keeper->trouble());
    // The new stream played at 13300; its tick at 13450 sees a frame and the recovery is counted.
    h.advanceTo(13500);
    EXPECT_EQ(h.recoveries(), 1u);
}

TEST(CameraKeeperTest, AMuteShowsTroubleAndAnUnmuteRenewsTheStream) {
    KeeperHarness h;
    h.start();
    h.advanceTo(6900);
    h.cameras.current->mute();
    h.advanceTo(6900);
    EXPECT_TRUE(h.keeper->trouble());
    ASSERT_EQ(h.troubles(), 1u);
    EXPECT_EQ(std::get<CameraTroubleEvent>(h.events.back()).problem, CameraProblem::Stalled);
    // Still muted at 8000, more than 1500 ms after the start: a mute alone does not renew the
    // stream.
    h.advanceTo(8000);
    EXPECT_TRUE(h.keeper->trouble());
    EXPECT_EQ(h.cameras.started, 1);
    // The unmute renews at once, as the last attempt was at the start, well over 1500 ms earlier.
    h.cameras.current->unmute();
    h.advanceTo(8000);
    EXPECT_EQ(h.cameras.started, 2);
    EXPECT_FALSE(h.keeper->trouble());
}

TEST(CameraKeeperTest, FlowingFramesClearAMuteWithoutARenewal) {
    KeeperHarness h;
    h.start();
    h.advanceTo(6900);
    h.cameras.current->mute();
    h.advanceTo(7100);
    ASSERT_TRUE(h.keeper->trouble());
    // Frames resume on the same stream, so the trouble should clear without a new start.
    h.cameras.current->thaw();
    // 7200 is tick 48 from the play at 0, the first after the thaw.
    h.advanceTo(7200);  // the tick at 7200 sees a new frame
    EXPECT_FALSE(h.keeper->trouble());
    EXPECT_EQ(h.cameras.started, 1);
    EXPECT_EQ(h.recoveries(), 1u);
}

TEST(CameraKeeperTest, LockingClosesTheCameraAndUnlockingReopensItOnce) {
    KeeperHarness h;
    h.start();
    h.advanceTo(6000);
    h.keeper->setSessionActive(false);
    EXPECT_EQ(h.cameras.stopped, 1) << "the camera closes with the lock";
    EXPECT_FALSE(h.keeper->isLive());
    EXPECT_EQ(h.keeper->cameraName(), "");
    const int before = h.fresh;
    // Three seconds pass at the lock; the tick adds no fresh frames.
    h.advanceTo(9000);
    EXPECT_EQ(h.fresh, before) << "no frames while locked";
    h.keeper->reconnect();
    EXPECT_EQ(h.cameras.started, 1) << "nothing is reopened while locked";
    EXPECT_EQ(h.troubles(), 0u) << "a closed camera at a locked screen is no trouble";
    // Unlocking at 9000 reopens inline and counts as an attempt.
    h.keeper->setSessionActive(true);
    EXPECT_EQ(h.cameras.started, 2);
    EXPECT_TRUE(h.keeper->isLive());
    h.keeper->setSessionActive(true);
    EXPECT_EQ(h.cameras.started, 2) << "only a return from locked renews";
    h.keeper->reconnect();
    EXPECT_EQ(h.cameras.started, 2) << "1500 ms between attempts";
    h.advanceTo(10600);
    // At 10600, 1600 ms after the unlock's open, the 1500 ms gap has passed and the reconnect goes
    // through.
    h.keeper->reconnect();
    EXPECT_EQ(h.cameras.started, 3);
}

TEST(CameraKeeperTest, ACameraThatOpensAfterTheLockIsClosedAndReopenedOnUnlock) {
    KeeperHarness h;
    // Started at 0, the open finishes at 400, after the lock at 100.
    h.cameraOpenMs = 400;
    h.make();
    h.keeper->start();
    h.advanceTo(100);
    h.keeper->setSessionActive(false);
    h.advanceTo(1000);  // the open finishes while locked
    EXPECT_EQ(h.playing, 0);
    EXPECT_FALSE(h.keeper->isLive());
    EXPECT_EQ(h.cameras.started, h.cameras.stopped) << "every opened camera was closed again";
    EXPECT_TRUE(h.keeper->startInFlight()) << "the start waits for the unlock";
    // The unlock at 1000 starts a new open that finishes at 1400, so one play is seen by 1500.
    h.keeper->setSessionActive(true);
    h.advanceTo(1500);
    EXPECT_EQ(h.playing, 1);
    EXPECT_TRUE(h.keeper->isLive());
    EXPECT_FALSE(h.keeper->startInFlight());
}

TEST(CameraKeeperTest, AStartWhileLockedWaitsForTheUnlock) {
    KeeperHarness h;
    // Locked from construction: the start must make no request yet stay pending.
    h.make(/*sessionActive=*/false);
    h.keeper->start();
    EXPECT_TRUE(h.cameras.requests.empty());
    EXPECT_TRUE(h.keeper->startInFlight());
    h.advanceTo(5000);
    EXPECT_TRUE(h.cameras.requests.empty());
    // The open is inline, so the play happens inside the unlock call.
    h.keeper->setSessionActive(true);
    EXPECT_EQ(h.playing, 1);
    ASSERT_TRUE(h.cameras.current);
    EXPECT_TRUE(h.cameras.current->isLive());
}

TEST(CameraKeeperTest, NoRenewalWhileSomeoneElseHoldsTheFrames) {
    KeeperHarness h;
    h.start();
    h.advanceTo(6000);
    // While capturing is true the holdsFrames hook answers yes, and the ended stream must not be
    // renewed.
    h.capturing = true;
    h.cameras.current->end();
    h.advanceTo(6000);
    EXPECT_EQ(h.cameras.started, 1);
    h.capturing = false;
    // 6150 is tick 41 from the play at 0, the first once the frames are released.
    h.advanceTo(6150);  // the next tick finds the stream gone
    EXPECT_EQ(h.cameras.started, 2);
}

TEST(CameraKeeperTest, NothingStartsAfterStop) {
    KeeperHarness h;
    h.start();
    // After stop, the camera is gone and a later start must not bring one back.
    h.keeper->stop();
    EXPECT_FALSE(h.keeper->camera());
    h.keeper->start();
    EXPECT_FALSE(h.keeper->camera()) << "nothing starts after stop";
}

}  // namespace
}  // namespace trellan::testing
