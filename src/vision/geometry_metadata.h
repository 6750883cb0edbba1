#pragma once
// MediaPipe's face geometry metadata (geometry_pipeline_metadata_landmarks.binarypb): the
// canonical face mesh in centimetres and the weighted landmarks the pose fit uses. The file is
// protobuf wire format; this reads the few fields it has with a small wire-format reader.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.h"

namespace trellan::vision {

using Vec3 = std::array<double, 3>;

struct GeometryMetadata {
    enum class InputSource { Default = 0, FaceLandmarkPipeline = 1, FaceDetectionPipeline = 2 };
    InputSource inputSource = InputSource::Default;
    std::vector<Vec3> canonicalVertices;   // x, y, z in cm, one per mesh vertex
    std::vector<std::uint32_t> triangles;  // vertex indices, three per triangle
    std::vector<double> landmarkWeights;   // one per vertex, 0 outside the fit's basis
};

// "metadata" error naming the field and the byte offset for anything malformed: truncated
// fields, a vertex type other than position + texture, a basis landmark outside the mesh,
// negative weights, or a mesh without vertices or basis.
Result<GeometryMetadata> parseGeometryMetadata(std::span<const std::uint8_t> bytes);
// "io" error when the file cannot be read, otherwise as above.
Result<GeometryMetadata> loadGeometryMetadata(const std::filesystem::path& file);

}  // namespace trellan::vision
