#pragma once
// The face geometry stage: face-mesh landmarks -> the 4 x 4 facial transformation matrix that
// places MediaPipe's canonical face (cm) in a camera space (cm, right-handed, camera at the
// origin looking down -z), as MediaPipe's geometry pipeline computes it.
//
// Input: the mesh landmarks in normalized frame coordinates (z on the x scale, as the face
// landmark stage gives them), one per canonical vertex, and the frame size in px.
// Output: the matrix column-major (element (r, c) at 4c + r), or none when the landmarks are
// degenerate (all within 1e-3 of their mean, or the fit fails).

#include <array>
#include <optional>
#include <span>

#include "base/result.h"
#include "vision/geometry_metadata.h"
#include "vision/landmark_projection.h"

namespace trellan::vision {

using Matrix4 = std::array<double, 16>;  // column-major

// The similarity transform T = [s R | t] minimising sum w_i |s R a_i + t - b_i|^2, as a
// column-major 4 x 4 matrix (MediaPipe's weighted orthogonal Procrustes solver).
// "geometry" error for mismatched sizes, negative or all-zero weights, or a degenerate fit.
Result<Matrix4> solveWeightedProcrustes(std::span<const Vec3> source, std::span<const Vec3> target,
                                        std::span<const double> weights);

class FaceGeometry {
public:
    struct Options {
        double verticalFovDegrees = 63;  // the virtual camera's field of view, 0..180 exclusive
        double nearCm = 1;               // near plane, > 0
        double farCm = 10000;            // far plane, > near (kept for the projection)
    };
    struct Input {
        std::span<const NormLandmark> landmarks;
        ImageSize image;
    };
    struct Output {
        std::optional<Matrix4> matrix;
    };

    static Result<FaceGeometry> create(const Options& options, GeometryMetadata metadata);
    // "geometry" error when the landmark count differs from the canonical mesh's or the frame
    // has no size.
    Result<Output> run(const Input& input) const;

private:
    FaceGeometry(const Options& options, GeometryMetadata metadata)
        : m_options(options), m_metadata(std::move(metadata)) {}
    Options m_options;
    GeometryMetadata m_metadata;
};

}  // namespace trellan::vision
