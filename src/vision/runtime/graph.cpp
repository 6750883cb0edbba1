#include "vision/runtime/graph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "vision/runtime/overloaded.h"

namespace trellan::vision::graph {

namespace {

Unexpected<Error> opError(const Operation& op, const std::string& what) {
    std::string who(operationName(op.params));
    if (!op.name.empty()) who += " '" + op.name + "'";
    return unexpected("model", who + ": " + what);
}

// Output extent of a windowed operator along one axis, or -1 when the window does not fit.
long windowOutput(long in, long padBefore, long padAfter, long kernel, long dilation, long stride) {
    const long effective = (kernel - 1) * dilation + 1;
    const long padded = in + padBefore + padAfter;
    if (padded < effective) return -1;
    return (padded - effective) / stride + 1;
}

struct Window {
    int kernelH, kernelW, strideH, strideW, dilationH, dilationW;
    Padding2d padding;
};

Result<std::vector<int>> windowShape(const Operation& op, const std::vector<int>& x,
                                     const Window& w, int channels) {
    if (w.kernelH < 1 || w.kernelW < 1) return opError(op, "window size must be at least 1");
    if (w.strideH < 1 || w.strideW < 1) return opError(op, "strides must be at least 1");
    if (w.dilationH < 1 || w.dilationW < 1) return opError(op, "dilations must be at least 1");
    const Padding2d& p = w.padding;
    if (p.top < 0 || p.bottom < 0 || p.left < 0 || p.right < 0)
        return opError(op, "negative padding");
    const long spanH = (w.kernelH - 1L) * w.dilationH + 1;
    const long spanW = (w.kernelW - 1L) * w.dilationW + 1;
    if (p.top >= spanH || p.bottom >= spanH || p.left >= spanW || p.right >= spanW) {
        // Only padding that the window can overlap makes sense; more would only read zeros.
        return opError(op, "padding is not smaller than the window");
    }
    const long oh = windowOutput(x[1], p.top, p.bottom, w.kernelH, w.dilationH, w.strideH);
    const long ow = windowOutput(x[2], p.left, p.right, w.kernelW, w.dilationW, w.strideW);
    if (oh < 1 || ow < 1) return opError(op, "the window is larger than the padded input");
    return std::vector<int>{x[0], static_cast<int>(oh), static_cast<int>(ow), channels};
}

// Numpy broadcasting of two shapes; empty when they do not broadcast.
std::vector<int> broadcast(const std::vector<int>& a, const std::vector<int>& b) {
    const std::size_t rank = std::max(a.size(), b.size());
    std::vector<int> out(rank);
    for (std::size_t i = 0; i < rank; ++i) {
        const int da = i < rank - a.size() ? 1 : a[i - (rank - a.size())];
        const int db = i < rank - b.size() ? 1 : b[i - (rank - b.size())];
        if (da != db && da != 1 && db != 1) return {};
        out[i] = std::max(da, db);
    }
    return out;
}

std::size_t expectedInputs(const OperationParams& params) {
    return std::visit(Overloaded{
                          [](const Conv2d&) -> std::size_t { return 3; },
                          [](const DepthwiseConv2d&) -> std::size_t { return 3; },
                          [](const Add&) -> std::size_t { return 2; },
                          [](const Prelu&) -> std::size_t { return 2; },
                          [](const Concatenation&) -> std::size_t { return 0; },
                          [](const auto&) -> std::size_t { return 1; },
                      },
                      params);
}

}  // namespace

std::size_t elementCount(std::span<const int> shape) {
    std::size_t n = 1;
    for (int d : shape) n *= static_cast<std::size_t>(d);
    return n;
}

std::vector<float> makeConstantStorage(std::size_t elements) {
    return std::vector<float>(elements + kTailFloats, 0.0f);
}

std::string shapeText(std::span<const int> shape) {
    std::string s = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (i) s += ",";
        s += std::to_string(shape[i]);
    }
    return s + "]";
}

std::string_view operationName(const OperationParams& params) {
    return std::visit(
        Overloaded{
            [](const Conv2d&) { return std::string_view("CONV_2D"); },
            [](const DepthwiseConv2d&) { return std::string_view("DEPTHWISE_CONV_2D"); },
            [](const MaxPool2d&) { return std::string_view("MAX_POOL_2D"); },
            [](const Add&) { return std::string_view("ADD"); },
            [](const Concatenation&) { return std::string_view("CONCATENATION"); },
            [](const DepthToSpace&) { return std::string_view("DEPTH_TO_SPACE"); },
            [](const Logistic&) { return std::string_view("LOGISTIC"); },
            [](const Clamp& c) { return std::string_view(std::isinf(c.max) ? "RELU" : "RELU6"); },
            [](const Reshape&) { return std::string_view("RESHAPE"); },
            [](const ResizeBilinear&) { return std::string_view("RESIZE_BILINEAR"); },
            [](const Pad&) { return std::string_view("PAD"); },
            [](const Prelu&) { return std::string_view("PRELU"); },
        },
        params);
}

Result<std::vector<int>> inferOutputShape(const Graph& graph, const Operation& op) {
    const std::size_t want = expectedInputs(op.params);
    if ((want == 0 && op.inputs.empty()) || (want != 0 && op.inputs.size() != want))
        return opError(op, "wrong number of inputs");
    for (int id : op.inputs) {
        if (id < 0 || static_cast<std::size_t>(id) >= graph.values.size())
            return opError(op, "input out of range");
    }
    if (op.output < 0 || static_cast<std::size_t>(op.output) >= graph.values.size())
        return opError(op, "output out of range");
    const auto& x = graph.values[op.inputs[0]].shape;
    auto needRank = [&](const std::vector<int>& s, std::size_t rank,
                        const char* what) -> Result<void> {
        if (s.size() != rank)
            return opError(op, std::string(what) + " must have rank " + std::to_string(rank) +
                                   ", has " + shapeText(s));
        return {};
    };
    auto needConstant = [&](int id, const char* what) -> Result<void> {
        if (!graph.values[id].isConstant())
            return opError(op, std::string(what) + " must be constant");
        return {};
    };
    auto check = [](std::initializer_list<Result<void>> results) -> Result<void> {
        for (const auto& r : results) TRY(r);
        return {};
    };

    return std::visit(
        Overloaded{
            [&](const Conv2d& c) -> Result<std::vector<int>> {
                const auto& f = graph.values[op.inputs[1]].shape;
                const auto& b = graph.values[op.inputs[2]].shape;
                TRY(check({needRank(x, 4, "input"), needRank(f, 4, "filter"),
                           needRank(b, 1, "bias"), needConstant(op.inputs[1], "filter"),
                           needConstant(op.inputs[2], "bias")}));
                if (f[3] != x[3])
                    return opError(
                        op, "filter " + shapeText(f) + " does not fit input " + shapeText(x));
                if (b[0] != f[0]) return opError(op, "bias does not match the filter");
                return windowShape(
                    op, x, {f[1], f[2], c.strideH, c.strideW, c.dilationH, c.dilationW, c.padding},
                    f[0]);
            },
            [&](const DepthwiseConv2d& c) -> Result<std::vector<int>> {
                const auto& f = graph.values[op.inputs[1]].shape;
                const auto& b = graph.values[op.inputs[2]].shape;
                TRY(check({needRank(x, 4, "input"), needRank(f, 4, "filter"),
                           needRank(b, 1, "bias"), needConstant(op.inputs[1], "filter"),
                           needConstant(op.inputs[2], "bias")}));
                if (c.depthMultiplier < 1 || f[0] != 1 ||
                    static_cast<long>(f[3]) != static_cast<long>(x[3]) * c.depthMultiplier)
                    return opError(
                        op, "filter " + shapeText(f) + " does not fit input " + shapeText(x));
                if (b[0] != f[3]) return opError(op, "bias does not match the filter");
                return windowShape(
                    op, x, {f[1], f[2], c.strideH, c.strideW, c.dilationH, c.dilationW, c.padding},
                    f[3]);
            },
            [&](const MaxPool2d& p) -> Result<std::vector<int>> {
                TRY(needRank(x, 4, "input"));
                return windowShape(
                    op, x, {p.filterH, p.filterW, p.strideH, p.strideW, 1, 1, p.padding}, x[3]);
            },
            [&](const Add&) -> Result<std::vector<int>> {
                const auto& y = graph.values[op.inputs[1]].shape;
                auto out = broadcast(x, y);
                if (out.empty())
                    return opError(op, "shapes " + shapeText(x) + " and " + shapeText(y) +
                                           " do not broadcast");
                return out;
            },
            [&](const Concatenation& c) -> Result<std::vector<int>> {
                if (c.axis < 0 || static_cast<std::size_t>(c.axis) >= x.size())
                    return opError(op, "axis out of range");
                std::vector<int> out = x;
                long total = 0;
                for (int id : op.inputs) {
                    const auto& s = graph.values[id].shape;
                    if (s.size() != x.size()) return opError(op, "inputs differ in rank");
                    for (std::size_t i = 0; i < s.size(); ++i)
                        if (i != static_cast<std::size_t>(c.axis) && s[i] != x[i])
                            return opError(op, "inputs differ outside the axis");
                    total += s[c.axis];
                }
                if (total > std::numeric_limits<int>::max()) return opError(op, "too large");
                out[c.axis] = static_cast<int>(total);
                return out;
            },
            [&](const DepthToSpace& d) -> Result<std::vector<int>> {
                TRY(needRank(x, 4, "input"));
                const long bb = static_cast<long>(d.blockSize) * d.blockSize;
                if (d.blockSize < 1 || d.blockSize > 64 || x[3] % bb != 0)
                    return opError(op, "block size does not fit the input's channels");
                const long h = static_cast<long>(x[1]) * d.blockSize;
                const long w = static_cast<long>(x[2]) * d.blockSize;
                if (h > std::numeric_limits<int>::max() || w > std::numeric_limits<int>::max())
                    return opError(op, "too large");
                return std::vector<int>{x[0], static_cast<int>(h), static_cast<int>(w),
                                        static_cast<int>(x[3] / bb)};
            },
            [&](const Logistic&) -> Result<std::vector<int>> { return x; },
            [&](const Clamp&) -> Result<std::vector<int>> { return x; },
            [&](const Reshape&) -> Result<std::vector<int>> {
                const auto& out = graph.values[op.output].shape;
                if (elementCount(out) != elementCount(x))
                    return opError(op, "cannot reshape " + shapeText(x) + " to " + shapeText(out));
                return out;
            },
            [&](const ResizeBilinear& r) -> Result<std::vector<int>> {
                TRY(needRank(x, 4, "input"));
                if (r.height < 1 || r.width < 1) return opError(op, "output size must be positive");
                return std::vector<int>{x[0], r.height, r.width, x[3]};
            },
            [&](const Pad& p) -> Result<std::vector<int>> {
                if (p.before.size() != x.size() || p.after.size() != x.size())
                    return opError(op, "paddings do not match the input's rank");
                std::vector<int> out(x.size());
                for (std::size_t i = 0; i < x.size(); ++i) {
                    if (p.before[i] < 0 || p.after[i] < 0) return opError(op, "negative padding");
                    const long d = static_cast<long>(x[i]) + p.before[i] + p.after[i];
                    if (d > std::numeric_limits<int>::max()) return opError(op, "too large");
                    out[i] = static_cast<int>(d);
                }
                return out;
            },
            [&](const Prelu&) -> Result<std::vector<int>> {
                const auto& s = graph.values[op.inputs[1]].shape;
                TRY(needConstant(op.inputs[1], "slope"));
                if (broadcast(x, s) != x)
                    return opError(op, "slope " + shapeText(s) + " does not broadcast to input " +
                                           shapeText(x));
                return x;
            },
        },
        op.params);
}

Result<Graph> keepOutputs(Graph graph, std::span<const std::string> names) {
    std::vector<int> kept;
    if (names.empty()) {
        kept = graph.outputs;
    } else {
        for (const std::string& name : names) {
            auto it = std::find_if(graph.outputs.begin(), graph.outputs.end(),
                                   [&](int id) { return graph.values[id].name == name; });
            if (it == graph.outputs.end()) {
                std::string known;
                for (int id : graph.outputs) known += " '" + graph.values[id].name + "'";
                return unexpected(
                    "options", "the model has no output '" + name + "'; its outputs are" + known);
            }
            if (std::find(kept.begin(), kept.end(), *it) != kept.end())
                return unexpected("options", "output '" + name + "' is asked for twice");
            kept.push_back(*it);
        }
        // Keep the model's order, whatever order the names came in.
        std::vector<int> ordered;
        for (int id : graph.outputs)
            if (std::find(kept.begin(), kept.end(), id) != kept.end()) ordered.push_back(id);
        kept = std::move(ordered);
    }

    std::vector<bool> needed(graph.values.size(), false);
    needed[graph.input] = true;
    for (int id : kept) needed[id] = true;
    std::vector<bool> keepOp(graph.operations.size(), false);
    for (std::size_t i = graph.operations.size(); i-- > 0;) {
        const Operation& op = graph.operations[i];
        if (!needed[op.output]) continue;
        keepOp[i] = true;
        for (int id : op.inputs) needed[id] = true;
    }

    std::vector<int> renumber(graph.values.size(), -1);
    Graph out;
    for (std::size_t i = 0; i < graph.values.size(); ++i) {
        if (!needed[i]) continue;
        renumber[i] = static_cast<int>(out.values.size());
        out.values.push_back(std::move(graph.values[i]));
    }
    for (std::size_t i = 0; i < graph.operations.size(); ++i) {
        if (!keepOp[i]) continue;
        Operation op = std::move(graph.operations[i]);
        for (int& id : op.inputs) id = renumber[id];
        op.output = renumber[op.output];
        out.operations.push_back(std::move(op));
    }
    out.input = renumber[graph.input];
    for (int id : kept) out.outputs.push_back(renumber[id]);
    return out;
}

}  // namespace trellan::vision::graph
