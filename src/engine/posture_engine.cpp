#include "engine/posture_engine.h"

#include <cmath>

namespace trellan {

PostureEngine::PostureEngine(std::optional<Baseline> stored, BaselineSaver saver)
    : m_baseline(std::move(stored)), m_saver(std::move(saver)) {
    if (m_baseline && !isValidBaseline(*m_baseline)) m_baseline.reset();
}

bool PostureEngine::hasSlouchRange() const {
    if (!m_baseline || !m_baseline->slouchDev) return false;
    for (Metric m : kMetrics) {
        if ((*m_baseline->slouchDev)[m]) return true;
    }
    return false;
}

std::optional<double> PostureEngine::baseEyeOpenness() const {
    return m_baseline ? m_baseline->baseEyeOpenEar : std::nullopt;
}

void PostureEngine::saveBaseline() {
    if (m_baseline && m_saver) m_saver(*m_baseline);
}

void PostureEngine::adopt(Baseline b) {
    m_baseline = std::move(b);
    saveBaseline();
}

void PostureEngine::setBaseline(const PoseFrame& frame, const std::optional<HeadPose>& pose,
                                std::optional<double> eye) {
    Baseline b = replaceBaseline(frame, pose, eye, m_baseline ? &*m_baseline : nullptr);
    resetFilters();
    adopt(std::move(b));
}

void PostureEngine::setSigma(const MetricMap& map) {
    if (!m_baseline) return;
    MetricMap clean;
    bool any = false;
    for (Metric m : kMetrics) {
        if (map[m] && std::isfinite(*map[m])) {
            clean[m] = map[m];
            any = true;
        }
    }
    Baseline b = *m_baseline;
    b.sigma = any ? std::optional<MetricMap>(clean) : std::nullopt;
    adopt(std::move(b));
}

CalibrationOutcome PostureEngine::calibrateGood(std::span<const PoseFrame> frames,
                                                std::span<const std::optional<HeadPose>> poses,
                                                std::span<const std::optional<double>> eyes) {
    CaptureResult r = evaluateGoodCapture(frames, poses, eyes, m_baseline ? &*m_baseline : nullptr);
    if (r.baseline) {
        resetFilters();
        adopt(std::move(*r.baseline));
    }
    return r.outcome;
}

CalibrationOutcome PostureEngine::calibrateSlouch(std::span<const PoseFrame> frames,
                                                  std::span<const std::optional<HeadPose>> poses) {
    CaptureResult r = evaluateSlouchCapture(frames, poses, m_baseline ? &*m_baseline : nullptr);
    if (r.baseline) adopt(std::move(*r.baseline));
    return r.outcome;
}

Result<AnalysisOutcome> PostureEngine::analyzeLandmarks(const std::optional<PoseFrame>& pose,
                                                        double timeMs, const FacePass& facePass) {
    const AnalysisOutcome noPose{AnalysisStatus::NoPose, std::nullopt};
    if (!m_baseline || !pose || pose->empty()) return noPose;
    // The gates look at the raw detection, before any filter is fed.
    if (!isPostureVisible(*pose)) return noPose;
    if (isTooFar(*pose, *m_baseline)) return AnalysisOutcome{AnalysisStatus::TooFar, std::nullopt};

    PostureReading reading;
    reading.landmarks = smoothPoseFrame(m_filters, *pose, timeMs);
    std::optional<FaceReading> face;
    if (facePass) {
        auto passed = TRY(facePass());
        face = std::move(passed);
    }
    if (face) reading.headPose = smoothHeadPose(m_filters, face->pose, timeMs);
    reading.deviations = computeMetrics(reading.landmarks, *m_baseline, reading.headPose);
    reading.components = scoreMetrics(reading.deviations, &*m_baseline, m_scale);
    reading.score = overallScore(reading.components);
    reading.classification = classifyScore(reading.score);
    reading.ear = face ? face->ear : std::nullopt;
    return AnalysisOutcome{AnalysisStatus::Ok, std::move(reading)};
}

// What a load produced, carried from the runner's work back to the owner's thread.
struct PostureEngine::LoadResult {
    Result<std::unique_ptr<PoseLandmarker>> pose = unexpected("model", "not loaded");
    Result<std::unique_ptr<FaceLandmarker>> face = unexpected("model", "not loaded");
};

namespace {

template <class T>
Result<std::unique_ptr<T>> create(const std::function<Result<std::unique_ptr<T>>()>& factory) {
    if (!factory) return unexpected("model", "no landmarker factory");
    return factory();
}

}  // namespace

void PostureEngine::setLandmarkerFactories(PoseLandmarkerFactory pose, FaceLandmarkerFactory face) {
    m_poseFactory = std::move(pose);
    m_faceFactory = std::move(face);
}

void PostureEngine::setLoadRunner(LoadRunner runner) {
    m_runner = std::move(runner);
}

void PostureEngine::loadModels(LoadDone done) {
    if (m_pose) {
        if (done) done({});
        return;
    }
    if (done) m_waiters.push_back(std::move(done));
    if (m_loading) return;
    m_loading = true;

    auto result = std::make_shared<LoadResult>();
    auto work = [result, pose = m_poseFactory, face = m_faceFactory] {
        result->pose = create(pose);
        result->face = create(face);
    };
    auto finish = [this, result, generation = m_generation] {
        finishLoad(generation, std::move(*result));
    };
    if (m_runner) {
        m_runner(std::move(work), std::move(finish));
    } else {
        work();
        finish();
    }
}

void PostureEngine::finishLoad(std::uint64_t generation, LoadResult&& result) {
    if (generation != m_generation) return;  // a reload superseded this load
    m_loading = false;
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    if (!result.pose) {
        // The face landmarker goes with the failed load; the next load starts afresh.
        m_face.reset();
        for (auto& w : waiters) w(unexpected(result.pose.error()));
        return;
    }
    m_pose = std::move(*result.pose);
    // A face landmarker that could not be made is no error: readings go on without a face.
    m_face = result.face ? std::move(*result.face) : nullptr;
    for (auto& w : waiters) w({});
}

void PostureEngine::reloadModels(LoadDone done) {
    if (m_reloading) {
        if (m_loading) {
            if (done) m_waiters.push_back([done = std::move(done)](Result<void>) { done({}); });
        } else if (done) {
            done({});
        }
        return;
    }
    m_reloading = true;
    m_pose.reset();
    m_face.reset();
    // Waiters of a superseded load are answered by the new one.
    ++m_generation;
    m_loading = false;
    loadModels([this, done = std::move(done)](Result<void>) {
        m_reloading = false;
        if (done) done({});
    });
}

Result<std::optional<FaceReading>> PostureEngine::detectFaceOn(const Image& image, double timeMs) {
    if (!m_face) return std::optional<FaceReading>{};
    auto detection = TRY(m_face->detect(image, timeMs));
    if (!detection) return std::optional<FaceReading>{};
    return faceReadingFrom(*detection);
}

Result<std::optional<FaceReading>> PostureEngine::detectFace(const FrameSource& source,
                                                             double timeMs) {
    if (!m_face || !source.isFrameReady()) return std::optional<FaceReading>{};
    const auto image = source.currentFrame();
    if (!image) return std::optional<FaceReading>{};
    return detectFaceOn(*image, timeMs);
}

Result<std::optional<PoseFrame>> PostureEngine::detectPoseLandmarks(const FrameSource& source,
                                                                    double nowMs) {
    if (!m_pose || !source.isFrameReady()) return std::optional<PoseFrame>{};
    const auto image = source.currentFrame();
    if (!image) return std::optional<PoseFrame>{};
    return m_pose->detect(*image, nowMs);
}

Result<AnalysisOutcome> PostureEngine::analyzeFrame(const FrameSource& source, double nowMs) {
    const AnalysisOutcome noPose{AnalysisStatus::NoPose, std::nullopt};
    if (!m_pose || !m_baseline) return noPose;
    if (!source.isFrameReady()) return noPose;
    const auto image = source.currentFrame();
    if (!image) return noPose;
    auto pose = TRY(m_pose->detect(*image, nowMs));
    // The pose and face passes of one frame share its timestamp.
    return analyzeLandmarks(pose, nowMs, [&] { return detectFaceOn(*image, nowMs); });
}

}  // namespace trellan
