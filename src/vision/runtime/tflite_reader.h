#pragma once
// Reads a TFLite model (a flatbuffer) into the runtime's graph.
//
// The whole file is checked by flatbuffers' verifier before anything is read from it, then
// every tensor, index and option is checked as it is used: a model file is outside input.
// Half-float weights behind DEQUANTIZE and sparse weights behind DENSIFY are folded into
// plain float constants here, so neither operator reaches the graph. Every operator's
// output shape is computed from its inputs and must match the file's.

#include <cstdint>
#include <span>

#include "base/result.h"
#include "vision/runtime/graph.h"

namespace trellan::vision {

// A "model" error names what is wrong: not a TFLite file, malformed or truncated,
// an unsupported operator, tensor type or option, or shapes that do not fit together.
Result<graph::Graph> readTfliteModel(std::span<const std::uint8_t> bytes);

}  // namespace trellan::vision
