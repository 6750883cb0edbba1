#pragma once
// The runtime's own form of a network: float tensors and operators with every parameter
// resolved (explicit paddings, non-negative axes, folded weights). The TFLite reader builds
// it, checks each operator's shapes, and the XNNPACK program (and the tests' reference
// interpreter) run it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace trellan::vision::graph {

// XNNPACK's kernels may read a little past the end of a tensor; every buffer we hand it
// carries this many spare floats.
inline constexpr std::size_t kTailFloats = 16;
// Highest tensor rank we accept (XNNPACK's limit).
inline constexpr std::size_t kMaxRank = 6;
// Limits that keep a hostile file from asking for absurd memory: the real networks' largest
// tensor has about 1 M elements; their constants total at most 3.2 M and their activations
// at most 16.6 M (every output of pose_landmark_full kept).
inline constexpr std::size_t kMaxTensorElements = std::size_t{1} << 24;
inline constexpr std::size_t kMaxConstantElements = std::size_t{1} << 24;
inline constexpr std::size_t kMaxActivationElements = std::size_t{1} << 25;

enum class Activation { None, Relu, Relu6 };

// Zero padding around the two spatial axes, in elements.
struct Padding2d {
    int top = 0;
    int bottom = 0;
    int left = 0;
    int right = 0;
};

// inputs: x [N,H,W,Ci], filter [Co,KH,KW,Ci] (constant), bias [Co] (constant).
struct Conv2d {
    int strideH = 1, strideW = 1;
    int dilationH = 1, dilationW = 1;
    Padding2d padding;
    Activation activation = Activation::None;
};

// inputs: x [N,H,W,C], filter [1,KH,KW,C·M] (constant), bias [C·M] (constant).
struct DepthwiseConv2d {
    int strideH = 1, strideW = 1;
    int dilationH = 1, dilationW = 1;
    int depthMultiplier = 1;
    Padding2d padding;
    Activation activation = Activation::None;
};

// inputs: x [N,H,W,C]. Padded positions never win the maximum.
struct MaxPool2d {
    int filterH = 1, filterW = 1;
    int strideH = 1, strideW = 1;
    Padding2d padding;
    Activation activation = Activation::None;
};

// inputs: a, b with numpy broadcasting.
struct Add {
    Activation activation = Activation::None;
};

// inputs: one or more tensors of equal rank, equal except along axis.
struct Concatenation {
    int axis = 0;
    Activation activation = Activation::None;
};

// inputs: x [N,H,W,C·b·b]; output [N,H·b,W·b,C], channel (i·b + j)·C + c going to (i, j).
struct DepthToSpace {
    int blockSize = 1;
};

struct Logistic {};

// RELU and RELU6.
struct Clamp {
    float min = 0.0f;
    float max = 0.0f;
};

// The output shape is the output value's shape; the element count is unchanged.
struct Reshape {};

// inputs: x [N,H,W,C]; output [N,height,width,C]. HalfPixelCenters samples at
// (o + 0.5)·in/out − 0.5, AlignCorners at o·(in − 1)/(out − 1), Legacy at o·in/out.
struct ResizeBilinear {
    enum class Mode { HalfPixelCenters, AlignCorners, Legacy };
    int height = 1;
    int width = 1;
    Mode mode = Mode::HalfPixelCenters;
};

// Zero padding of every axis.
struct Pad {
    std::vector<int> before;
    std::vector<int> after;
};

// inputs: x, slope (constant, broadcast against x).
struct Prelu {};

using OperationParams =
    std::variant<Conv2d, DepthwiseConv2d, MaxPool2d, Add, Concatenation, DepthToSpace, Logistic,
                 Clamp, Reshape, ResizeBilinear, Pad, Prelu>;

struct Operation {
    OperationParams params;
    std::vector<int> inputs;  // value ids
    int output = -1;          // value id
    std::string name;         // the operator's name in the model, for messages
};

struct Value {
    std::string name;
    std::vector<int> shape;
    // Constants only: the elements followed by kTailFloats spare zeros.
    std::vector<float> constant;
    // A constant XNNPACK has copied into its own packed layout, whose `constant` was freed.
    bool packed = false;
    bool isConstant() const { return !constant.empty() || packed; }
};

struct Graph {
    std::vector<Value> values;
    std::vector<Operation> operations;  // in execution order
    int input = -1;
    std::vector<int> outputs;
};

std::size_t elementCount(std::span<const int> shape);
// A constant's storage for a shape: zeros, with the spare tail.
std::vector<float> makeConstantStorage(std::size_t elements);
std::string shapeText(std::span<const int> shape);
std::string_view operationName(const OperationParams& params);

// The output shape the operation produces from its inputs' shapes, or a "model" error that
// names the operation and what does not fit.
Result<std::vector<int>> inferOutputShape(const Graph& graph, const Operation& op);

// Keeps only the named outputs (all when empty) and what they need; values are renumbered.
// Unknown or repeated names are an "options" error.
Result<Graph> keepOutputs(Graph graph, std::span<const std::string> names);

}  // namespace trellan::vision::graph
