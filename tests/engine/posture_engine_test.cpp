#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "engine/posture_engine.h"
#include "test_frames.h"

namespace trellan {
namespace {

using testing::makeFrame;

Baseline uprightBaseline() {
    Baseline b = baselineFromFrame(makeFrame(), HeadPose{0, 0, 0});
    return b;
}

PostureEngine::FacePass noFace() {
    return []() -> Result<std::optional<FaceReading>> { return std::optional<FaceReading>{}; };
}

TEST(Analysis, GatesRunOnTheRawPoseInOrder) {
    // Baseline shoulders 0.5 apart; widths chosen exact in binary.
    testing::FrameSpec wide;
    wide.leftShoulder = {0.75, 0.6};
    wide.rightShoulder = {0.25, 0.6};
    testing::FrameSpec far = wide;  // 0.245 apart: 0.49 of the baseline width
    far.leftShoulder = {0.6225, 0.6};
    far.rightShoulder = {0.3775, 0.6};
    testing::FrameSpec half = wide;  // exactly half: analysed
    half.leftShoulder = {0.625, 0.6};
    half.rightShoulder = {0.375, 0.6};
    PoseFrame hiddenEar = makeFrame();
    hiddenEar[8].visibility = 0.1;
    PoseFrame hiddenEarAndFar = makeFrame(far);
    hiddenEarAndFar[8].visibility = 0.1;

    struct Case {
        const char* name;
        std::optional<PoseFrame> pose;
        AnalysisStatus status;
    } cases[] = {
        {"nothing found", std::nullopt, AnalysisStatus::NoPose},
        {"empty pose", PoseFrame{}, AnalysisStatus::NoPose},
        {"ear at 0.1", hiddenEar, AnalysisStatus::NoPose},
        {"0.49 of baseline width", makeFrame(far), AnalysisStatus::TooFar},
        {"exactly half is analysed", makeFrame(half), AnalysisStatus::Ok},
        {"visibility gate before too-far", hiddenEarAndFar, AnalysisStatus::NoPose},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostureEngine engine(baselineFromFrame(makeFrame(wide), std::nullopt));
        const auto outcome = engine.analyzeLandmarks(c.pose, 1000, noFace());
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->status, c.status);
        EXPECT_EQ(outcome->result.has_value(), c.status == AnalysisStatus::Ok);
        // Gated frames leave every filter untouched.
        EXPECT_EQ(engine.filters().hasLandmarkFilters(0), c.status == AnalysisStatus::Ok);
    }
}

TEST(Analysis, NoBaselineMeansNoPose) {
    PostureEngine engine;
    const auto outcome = engine.analyzeLandmarks(makeFrame(), 0, noFace());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, AnalysisStatus::NoPose);
}

TEST(Analysis, WithoutFaceReadingsCarryNoHeadPoseAndUseTheEarLine) {
    PostureEngine engine(uprightBaseline());
    const auto outcome = engine.analyzeLandmarks(makeFrame(), 0, noFace());
    ASSERT_TRUE(outcome && outcome->result);
    EXPECT_FALSE(outcome->result->headPose);
    EXPECT_FALSE(outcome->result->ear);
    EXPECT_TRUE(std::isnan(outcome->result->deviations[Metric::HeadPitch]));
    EXPECT_EQ(outcome->result->score, 100);
    EXPECT_EQ(outcome->result->classification, PostureClass::Good);
}

TEST(Analysis, FaceFeedsHeadFiltersAndEar) {
    PostureEngine engine(uprightBaseline());
    auto face = [](double pitch) {
        return [pitch]() -> Result<std::optional<FaceReading>> {
            return std::optional<FaceReading>(FaceReading{HeadPose{pitch, 0, 0}, 0.3});
        };
    };
    auto first = engine.analyzeLandmarks(makeFrame(), 0, face(0.0));
    ASSERT_TRUE(first && first->result);
    EXPECT_EQ(first->result->ear, 0.3);
    // A frame without a face leaves the head filters as they were.
    ASSERT_TRUE(engine.analyzeLandmarks(makeFrame(), 150, noFace()));
    auto third = engine.analyzeLandmarks(makeFrame(), 300, face(0.5));
    ASSERT_TRUE(third && third->result && third->result->headPose);
    // dt 300 ms from the last fed sample: filtered pitch between 0 and 0.5.
    EXPECT_GT(third->result->headPose->pitch, 0.0);
    EXPECT_LT(third->result->headPose->pitch, 0.5);
    EXPECT_NEAR(third->result->deviations[Metric::HeadPitch], third->result->headPose->pitch,
                1e-12);
}

TEST(Analysis, StrictnessScalesEveryRange) {
    PostureEngine engine(baselineFromFrame(makeFrame(), std::nullopt));
    engine.setToleranceScale(0.7);
    const auto outcome = engine.analyzeLandmarks(makeFrame(testing::leaningSpec()), 0, noFace());
    ASSERT_TRUE(outcome && outcome->result);
    // Rows: head 100, shoulders 0.7*38.095+0.3*78.704, screen 65.476: mean 71.918 -> 72.
    EXPECT_EQ(outcome->result->score, 72);
}

TEST(EngineBaseline, SetBaselineResetsFiltersSavesAndKeepsMaps) {
    std::vector<Baseline> saved;
    Baseline old = uprightBaseline();
    old.sigma = MetricMap{};
    (*old.sigma)[Metric::Slouch] = 0.02;
    old.baseEyeOpenEar = 0.3;
    PostureEngine engine(old, [&](const Baseline& b) { saved.push_back(b); });
    ASSERT_TRUE(engine.analyzeLandmarks(makeFrame(), 0, noFace()));
    engine.setBaseline(makeFrame(testing::leaningSpec()), std::nullopt, std::nullopt);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].sigma, old.sigma);
    EXPECT_FALSE(saved[0].baseEyeOpenEar);
    // Filters fresh: the next frame passes through unsmoothed.
    const PoseFrame next = makeFrame(testing::leaningSpec());
    auto out = engine.analyzeLandmarks(next, 150, noFace());
    ASSERT_TRUE(out && out->result);
    EXPECT_EQ(out->result->landmarks, next);
}

TEST(EngineBaseline, SetSigmaWithoutBaselineDoesNothing) {
    int saves = 0;
    PostureEngine engine(std::nullopt, [&](const Baseline&) { ++saves; });
    MetricMap m;
    m[Metric::Slouch] = 0.1;
    engine.setSigma(m);
    EXPECT_FALSE(engine.hasBaseline());
    EXPECT_EQ(saves, 0);

    PostureEngine with(uprightBaseline(), [&](const Baseline&) { ++saves; });
    MetricMap onlyNaN;
    onlyNaN[Metric::Slouch] = std::nan("");
    with.setSigma(m);
    EXPECT_TRUE(with.baseline()->sigma);
    with.setSigma(onlyNaN);
    EXPECT_FALSE(with.baseline()->sigma);
    EXPECT_EQ(saves, 2);
}

// Landmarker fakes whose creation can fail.
struct FakePose : PoseLandmarker {
    std::function<Result<std::optional<PoseFrame>>()> next;
    Result<std::optional<PoseFrame>> detect(const Image&, double) override { return next(); }
};
struct FakeFace : FaceLandmarker {
    Result<std::optional<FaceDetection>> detect(const Image&, double) override {
        return std::optional<FaceDetection>{};
    }
};

struct FactoryLog {
    std::vector<std::string> calls;
    bool poseWorks = true;
    bool faceWorks = true;
    PostureEngine::PoseLandmarkerFactory pose() {
        return [this]() -> Result<std::unique_ptr<PoseLandmarker>> {
            calls.push_back("pose");
            if (!poseWorks) return unexpected("model", "pose landmarker unavailable");
            return std::unique_ptr<PoseLandmarker>(std::make_unique<FakePose>());
        };
    }
    PostureEngine::FaceLandmarkerFactory face() {
        return [this]() -> Result<std::unique_ptr<FaceLandmarker>> {
            calls.push_back("face");
            if (!faceWorks) return unexpected("model", "face unavailable");
            return std::unique_ptr<FaceLandmarker>(std::make_unique<FakeFace>());
        };
    }
};

// Holds the load's work until the test releases it, like a background thread would.
struct DeferredRunner {
    std::deque<std::pair<std::function<void()>, std::function<void()>>> pending;
    PostureEngine::LoadRunner runner() {
        return [this](std::function<void()> work, std::function<void()> finish) {
            pending.emplace_back(std::move(work), std::move(finish));
        };
    }
    void runAll() {
        while (!pending.empty()) {
            auto [work, finish] = std::move(pending.front());
            pending.pop_front();
            work();
            finish();
        }
    }
};

TEST(ModelLoading, BothLandmarkersAreMadeOnce) {
    FactoryLog log;
    PostureEngine engine;
    engine.setLandmarkerFactories(log.pose(), log.face());
    std::optional<bool> ok;
    engine.loadModels([&](Result<void> r) { ok = r.has_value(); });
    EXPECT_EQ(ok, true);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"pose", "face"}));
    EXPECT_TRUE(engine.isPoseModelReady());
    EXPECT_TRUE(engine.isFaceModelReady());
    // Already loaded: completes at once without creating anything.
    engine.loadModels([&](Result<void> r) { ok = !r.has_value(); });
    EXPECT_EQ(ok, false);
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST(ModelLoading, ConcurrentCallersShareOneLoad) {
    FactoryLog log;
    DeferredRunner runner;
    PostureEngine engine;
    engine.setLandmarkerFactories(log.pose(), log.face());
    engine.setLoadRunner(runner.runner());
    int done = 0;
    engine.loadModels([&](Result<void>) { ++done; });
    engine.loadModels([&](Result<void>) { ++done; });
    EXPECT_TRUE(engine.isLoading());
    EXPECT_EQ(runner.pending.size(), 1u);
    runner.runAll();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "pose"), 1);
}

TEST(ModelLoading, PoseFailureClosesFaceAndTheNextLoadStartsAfresh) {
    FactoryLog log;
    log.poseWorks = false;
    PostureEngine engine;
    engine.setLandmarkerFactories(log.pose(), log.face());
    std::optional<Error> error;
    engine.loadModels([&](Result<void> r) {
        if (!r) error = r.error();
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "pose landmarker unavailable");
    EXPECT_FALSE(engine.isPoseModelReady());
    EXPECT_FALSE(engine.isFaceModelReady());
    EXPECT_FALSE(engine.isLoading());
    // A later load starts afresh.
    log.calls.clear();
    log.poseWorks = true;
    engine.loadModels({});
    EXPECT_EQ(log.calls, (std::vector<std::string>{"pose", "face"}));
    EXPECT_TRUE(engine.isPoseModelReady());
}

TEST(ModelLoading, MissingFaceLandmarkerIsNoError) {
    FactoryLog log;
    log.faceWorks = false;
    PostureEngine engine;
    engine.setLandmarkerFactories(log.pose(), log.face());
    bool ok = false;
    engine.loadModels([&](Result<void> r) { ok = r.has_value(); });
    EXPECT_TRUE(ok);
    EXPECT_TRUE(engine.isPoseModelReady());
    EXPECT_FALSE(engine.isFaceModelReady());
}

TEST(ModelLoading, ReloadDuringReloadReturnsTheRunningLoad) {
    FactoryLog log;
    DeferredRunner runner;
    PostureEngine engine;
    engine.setLandmarkerFactories(log.pose(), log.face());
    engine.setLoadRunner(runner.runner());
    engine.loadModels({});
    runner.runAll();
    log.calls.clear();

    int done = 0;
    engine.reloadModels([&](Result<void>) { ++done; });
    EXPECT_FALSE(engine.isPoseModelReady());  // closed at once
    engine.reloadModels([&](Result<void>) { ++done; });
    EXPECT_EQ(runner.pending.size(), 1u);  // the second reload started nothing
    runner.runAll();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"pose", "face"}));
    EXPECT_TRUE(engine.isPoseModelReady());
}

TEST(ModelLoading, FailedReloadIsAbsorbed) {
    FactoryLog log;
    PostureEngine engine;
    engine.setLandmarkerFactories(log.pose(), log.face());
    engine.loadModels({});
    log.poseWorks = false;
    bool ok = false;
    engine.reloadModels([&](Result<void> r) { ok = r.has_value(); });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(engine.isPoseModelReady());
}

struct StillSource : FrameSource {
    bool ready = true;
    std::shared_ptr<const Image> image = std::make_shared<Image>();
    bool isFrameReady() const override { return ready; }
    std::shared_ptr<const Image> currentFrame() const override { return ready ? image : nullptr; }
};

TEST(ModelLoading, AnalyzeFrameRunsTheLandmarkersAndPassesTheirErrors) {
    FactoryLog log;
    PostureEngine engine(uprightBaseline());
    FakePose* pose = nullptr;
    engine.setLandmarkerFactories(
        [&]() -> Result<std::unique_ptr<PoseLandmarker>> {
            auto p = std::make_unique<FakePose>();
            pose = p.get();
            return std::unique_ptr<PoseLandmarker>(std::move(p));
        },
        log.face());
    StillSource source;
    auto before = engine.analyzeFrame(source, 0);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->status, AnalysisStatus::NoPose);  // no models yet

    engine.loadModels({});
    ASSERT_NE(pose, nullptr);
    pose->next = [] {
        return Result<std::optional<PoseFrame>>(std::optional<PoseFrame>(makeFrame()));
    };
    auto ok = engine.analyzeFrame(source, 10);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, AnalysisStatus::Ok);

    source.ready = false;
    EXPECT_EQ(engine.analyzeFrame(source, 20)->status, AnalysisStatus::NoPose);
    source.ready = true;

    pose->next = [] { return Result<std::optional<PoseFrame>>(unexpected("inference", "boom")); };
    auto failed = engine.analyzeFrame(source, 30);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "boom");
}

}  // namespace
}  // namespace trellan
