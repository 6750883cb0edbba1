#pragma once
// The posture engine: the one owner of the baseline, the filter bank and the tolerance
// scale, and the per-frame analysis that follows the landmarkers.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/result.h"
#include "engine/analysis.h"
#include "engine/baseline.h"
#include "engine/calibration.h"
#include "engine/landmarker.h"
#include "engine/smoothing.h"

namespace trellan {

class PostureEngine {
public:
    // Persists a baseline whenever it changes; a failing write is the saver's to ignore.
    using BaselineSaver = std::function<void(const Baseline&)>;
    // Runs the face landmarker on the frame being analysed (only after the gates pass).
    using FacePass = std::function<Result<std::optional<FaceReading>>()>;

    using PoseLandmarkerFactory = std::function<Result<std::unique_ptr<PoseLandmarker>>()>;
    using FaceLandmarkerFactory = std::function<Result<std::unique_ptr<FaceLandmarker>>()>;
    // Runs `work` away from the owner's thread, then `finish` back on it. The default runs
    // both at once, inline.
    using LoadRunner =
        std::function<void(std::function<void()> work, std::function<void()> finish)>;
    using LoadDone = std::function<void(Result<void>)>;

    explicit PostureEngine(std::optional<Baseline> stored = std::nullopt, BaselineSaver saver = {});

    // Baseline.
    const std::optional<Baseline>& baseline() const { return m_baseline; }
    bool hasBaseline() const { return m_baseline.has_value(); }
    bool hasSlouchRange() const;
    std::optional<double> baseEyeOpenness() const;
    void saveBaseline();
    void setBaseline(const PoseFrame& frame, const std::optional<HeadPose>& pose,
                     std::optional<double> eye);
    void setSigma(const MetricMap& map);
    CalibrationOutcome calibrateGood(std::span<const PoseFrame> frames,
                                     std::span<const std::optional<HeadPose>> poses,
                                     std::span<const std::optional<double>> eyes);
    CalibrationOutcome calibrateSlouch(std::span<const PoseFrame> frames,
                                       std::span<const std::optional<HeadPose>> poses);

    // Scoring.
    void setToleranceScale(double factor) { m_scale = sanitizeToleranceScale(factor); }
    double toleranceScale() const { return m_scale; }

    // Smoothing.
    FilterBank& filters() { return m_filters; }
    void resetFilters() { m_filters.resetFilters(); }

    // Models. Factories and runner are set once, before the first load.
    void setLandmarkerFactories(PoseLandmarkerFactory pose, FaceLandmarkerFactory face);
    void setLoadRunner(LoadRunner runner);
    // Idempotent; callers during a load share it. `done` runs on the owner's thread.
    void loadModels(LoadDone done);
    // Closes and recreates both landmarkers; a failure is absorbed (done gets success).
    void reloadModels(LoadDone done);
    bool isPoseModelReady() const { return m_pose != nullptr; }
    bool isFaceModelReady() const { return m_face != nullptr; }
    bool isLoading() const { return m_loading; }

    // One monitoring frame: the landmarkers on the source's current frame at `nowMs`, then
    // the analysis. An error is a landmarker's failure; the caller reloads the models.
    Result<AnalysisOutcome> analyzeFrame(const FrameSource& source, double nowMs);
    // Raw detections for calibration: no gates, no smoothing.
    Result<std::optional<PoseFrame>> detectPoseLandmarks(const FrameSource& source, double nowMs);
    Result<std::optional<FaceReading>> detectFace(const FrameSource& source, double timeMs);

    // The analysis of one frame from the gates on: `pose` is the pose landmarker's first
    // pose (none when nothing was found), `timeMs` the frame's time on a monotonic clock.
    Result<AnalysisOutcome> analyzeLandmarks(const std::optional<PoseFrame>& pose, double timeMs,
                                             const FacePass& facePass);

private:
    struct LoadResult;
    void adopt(Baseline b);
    void finishLoad(std::uint64_t generation, LoadResult&& result);
    Result<std::optional<FaceReading>> detectFaceOn(const Image& image, double timeMs);

    std::optional<Baseline> m_baseline;
    BaselineSaver m_saver;
    FilterBank m_filters;
    double m_scale = 1;

    PoseLandmarkerFactory m_poseFactory;
    FaceLandmarkerFactory m_faceFactory;
    LoadRunner m_runner;
    std::unique_ptr<PoseLandmarker> m_pose;
    std::unique_ptr<FaceLandmarker> m_face;
    bool m_loading = false;  // a load is pending
    bool m_reloading = false;
    std::uint64_t m_generation = 0;  // bumped by a reload so a superseded load is discarded
    std::vector<LoadDone> m_waiters;
};

}  // namespace trellan
