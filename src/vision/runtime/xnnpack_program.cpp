/*
 * Runs a float graph through XNNPACK and executes CONCATENATION operators by hand. create checks
 * the estimated memory footprint and initialises XNNPACK. build then splits the operators into
 * parts by level, alternating XNNPACK subgraphs with hand-run groups, and gives every value that
 * crosses a part boundary a buffer in m_buffers. Each XNNPACK runtime is set up over pointers into
 * m_buffers, so those buffers must not be reallocated after build. After build, weights that only
 * XNNPACK reads are dropped. run executes the parts in the order they were built.
 */
#include "vision/runtime/xnnpack_program.h"

#include <pthreadpool.h>
#include <xnnpack.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "vision/runtime/overloaded.h"

namespace trellan::vision {

using graph::Operation;

namespace {

// Infinite bounds make a clamp with no activation a plain copy; both bounds() and copy() rely on
// this.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Converts a fused activation into the [lo, hi] range that XNNPACK operators clamp their outputs
// to.
std::pair<float, float> bounds(graph::Activation a) {
    switch (a) {
        case graph::Activation::Relu:
            return {0.0f, kInfinity};
        case graph::Activation::Relu6:
            return {0.0f, 6.0f};
        case graph::Activation::None:
            break;
    }
    // Reached for None, and for any value outside the listed enumerators; a (-inf, inf) clamp
    // leaves every value unchanged.
    return {-kInfinity, kInfinity};
}

// Concatenation is the only operator run by hand. This test decides the level parity in build,
// which outputs get buffers, and what runByHand receives.
bool runsOnXnnpack(const Operation& op) {
    return !std::holds_alternative<graph::Concatenation>(op.params);
}

Result<void> initializeXnnpack() {
    // XNNPACK's initialisation is process-wide and never undone: networks come and go, the
    // kernels' tables stay.
    static std::once_flag once;
    static xnn_status status = xnn_status_uninitialized;
    // call_once makes concurrent first callers wait for a single xnn_initialize. Later calls reuse
    // the stored status, so a failure is reported on every call and never retried.
    std::call_once(once, [] { status = xnn_initialize(nullptr); });
    if (status != xnn_status_success)
        return unexpected("runtime", "XNNPACK cannot start on this processor (status " +
                                         std::to_string(static_cast<int>(status)) + ")");
    return {};
}

Unexpected<Error> refused(const Operation& op, xnn_status status) {
    return unexpected("runtime", "XNNPACK refused " + std::string(graph::operationName(op.params)) +
                                     " '" + op.name + "' (status " +
                                     std::to_string(static_cast<int>(status)) + ")");
}

// Treats the output as outer × inner, where outer is the product of the dimensions before the
// axis. Each input fills a contiguous chunk of every row.
void concatenate(const graph::Graph& g, const Operation& op, const graph::Concatenation& c,
                 const std::vector<std::vector<float>>& buffers, float* out) {
    const auto& outShape = g.values[op.output].shape;
    std::size_t outer = 1;
    for (int i = 0; i < c.axis; ++i) outer *= static_cast<std::size_t>(outShape[i]);
    // Example: an output of [1,4,4,6] on axis 3 gives outer 16 and inner 6; inputs with 2 and 4
    // channels copy chunks of 2 and 4 floats at offsets 0 and 2 of each row.
    const std::size_t inner = graph::elementCount(outShape) / outer;
    std::size_t offset = 0;
    for (int id : op.inputs) {
        const graph::Value& v = g.values[id];
        // Constants are read from the graph itself. Every other input is read from our buffers,
        // because build gives a buffer to each value that a hand-run operator reads.
        const float* in = v.isConstant() ? v.constant.data() : buffers[id].data();
        const std::size_t chunk = graph::elementCount(v.shape) / outer;
        for (std::size_t o = 0; o < outer; ++o)
            std::memcpy(out + o * inner + offset, in + o * chunk, chunk * sizeof(float));
        offset += chunk;
    }
    // The fused activation is applied afterwards as a clamp over the whole output.
    if (c.activation != graph::Activation::None) {
        const auto [lo, hi] = bounds(c.activation);
        const std::size_t n = graph::elementCount(outShape);
        for (std::size_t i = 0; i < n; ++i) out[i] = std::clamp(out[i], lo, hi);
    }
}

// XNNPACK's own memory for a graph, estimated from the layouts it uses: weights packed with
// output channels rounded up to its widest register tile (64 floats at most), and one input
// pointer per output pixel and window tap for windowed operators. A file may describe any
// graph; these bounds refuse the ones whose setup alone would take gigabytes.
Result<void> checkFootprint(const graph::Graph& g) {
    // At 4 bytes per float, 2^25 floats is 128 MiB; at 8 bytes per pointer, 2^24 pointers is 128
    // MiB.
    constexpr std::size_t kMaxPackedFloats = std::size_t{1} << 25;  // 128 MiB
    constexpr std::size_t kMaxIndirection = std::size_t{1} << 24;   // 128 MiB of pointers
    auto roundUp = [](std::size_t n, std::size_t to) { return (n + to - 1) / to * to; };
    std::size_t packed = 0, indirection = 0;
    for (const Operation& op : g.operations) {
        const auto& out = g.values[op.output].shape;
        std::visit(
            Overloaded{
                [&](const graph::Conv2d&) {
                    const auto& f = g.values[op.inputs[1]].shape;
                    const std::size_t taps = static_cast<std::size_t>(f[1]) * f[2];
                    // The filter is [outputs, h, w, inputs]. Example: a 3×3 filter with 32 outputs
                    // and 16 inputs needs roundUp(32,64)=64 × (9×16 + 1 bias) = 9280 floats.
                    packed += roundUp(f[0], 64) * (taps * roundUp(f[3], 4) + 1);
                    // One pointer per output pixel (elements divided by channels) for each tap.
                    indirection += graph::elementCount(out) / out[3] * taps;
                },
                [&](const graph::DepthwiseConv2d&) {
                    const auto& f = g.values[op.inputs[1]].shape;
                    const std::size_t taps = static_cast<std::size_t>(f[1]) * f[2];
                    // A depthwise filter keeps its channels in f[3]: channels rounded up to 64,
                    // times the taps plus one bias.
                    packed += roundUp(f[3], 64) * (taps + 1);
                    indirection += graph::elementCount(out) / out[3] * taps;
                },
                [&](const graph::MaxPool2d& p) {
                    const std::size_t taps = static_cast<std::size_t>(p.filterH) * p.filterW;
                    indirection += graph::elementCount(out) / out[3] * taps;
                },
                [&](const graph::ResizeBilinear&) {
                    // A bilinear resize reads four neighbours for each output pixel.
                    indirection += graph::elementCount(out) / out[3] * 4;
                },
                [&](const graph::Prelu&) { packed += roundUp(out.empty() ? 1 : out.back(), 64); },
                [](const auto&) {},
            },
            op.params);
        // The sums only grow, so checking after each operator names the first operator that
        // crosses a limit.
        if (packed > kMaxPackedFloats || indirection > kMaxIndirection)
            return unexpected("model", "the network is too large for this runtime (at " +
                                           std::string(graph::operationName(op.params)) + " '" +
                                           op.name + "')");
    }
    return {};
}

}  // namespace

// Runs in this order: the footprint check comes before XNNPACK allocates anything, and
// initialisation comes before any subgraph. If build fails, the returned error destroys the
// program, and the destructor deletes the runtimes already made.
Result<std::unique_ptr<XnnpackProgram>> XnnpackProgram::create(graph::Graph graph, int threads) {
    TRY(checkFootprint(graph));
    TRY(initializeXnnpack());
    std::unique_ptr<XnnpackProgram> program(new XnnpackProgram(std::move(graph)));
    TRY(program->build(threads));
    program->releasePackedWeights();
    return program;
}

void XnnpackProgram::releasePackedWeights() {
    // XNNPACK copies convolution filters and biases and PReLU slopes into its own packed
    // layout when it creates a runtime and never reads ours again; keeping both would double
    // the networks' weight memory. Constants that anything else reads (an ADD operand, a
    // concatenated constant) stay.
    std::vector<bool> packedOnly(m_graph.values.size(), true);
    // Input 0 of a packing operator is its data, so it is still needed. Any input of a non-packing
    // operator is also still needed, which keeps it out of the release.
    for (const Operation& op : m_graph.operations) {
        const bool packs = std::holds_alternative<graph::Conv2d>(op.params) ||
                           std::holds_alternative<graph::DepthwiseConv2d>(op.params) ||
                           std::holds_alternative<graph::Prelu>(op.params);
        for (std::size_t k = 0; k < op.inputs.size(); ++k)
            if (!packs || k == 0) packedOnly[op.inputs[k]] = false;
    }
    for (std::size_t id = 0; id < m_graph.values.size(); ++id) {
        graph::Value& v = m_graph.values[id];
        if (!packedOnly[id] || v.constant.empty()) continue;
        // Swapping with an empty vector frees the capacity; clear() would keep it.
        std::vector<float>().swap(v.constant);
        // packed records that the weights now live only inside XNNPACK.
        v.packed = true;
    }
    // The per-channel PReLU slopes existed only so XNNPACK could copy them when the runtime was
    // created.
    std::vector<std::vector<float>>().swap(m_derivedConstants);
}

XnnpackProgram::~XnnpackProgram() {
    // Hand-run parts have a null runtime and own nothing from XNNPACK.
    for (Part& part : m_parts)
        if (part.runtime) xnn_delete_runtime(part.runtime);
    if (m_threadPool) pthreadpool_destroy(m_threadPool);
}

std::span<float> XnnpackProgram::buffer(int valueId) {
    // The span leaves out the kTailFloats padding after each buffer. Only values that build gave a
    // buffer have storage here.
    return {m_buffers[valueId].data(), graph::elementCount(m_graph.values[valueId].shape)};
}

Result<void> XnnpackProgram::build(int threads) {
    // With one thread or fewer, m_threadPool stays null and XNNPACK runs on the calling thread.
    if (threads > 1) {
        m_threadPool = pthreadpool_create(static_cast<std::size_t>(threads));
        if (!m_threadPool) return unexpected("runtime", "cannot create a thread pool");
    }
    const std::size_t valueCount = m_graph.values.size();
    const auto& ops = m_graph.operations;

    // Parts: XNNPACK operators at even levels, hand-run ones at odd levels. An operator goes
    // to the earliest level after everything it reads, so each XNNPACK part is as large as
    // the dependencies allow (for these networks: one part, then the final concatenations).
    std::vector<int> producer(valueCount, -1);
    // Maps each value to the index of the operator that writes it. The graph input and constants
    // keep -1.
    for (std::size_t i = 0; i < ops.size(); ++i) producer[ops[i].output] = static_cast<int>(i);
    std::vector<int> level(ops.size(), 0);
    int maxLevel = -1;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const bool xnn = runsOnXnnpack(ops[i]);
        // XNNPACK operators start at level 0 and hand-run ones at level 1, so level parity always
        // tells the two kinds apart.
        int l = xnn ? 0 : 1;
        for (int id : ops[i].inputs) {
            const int p = producer[id];
            if (p < 0) continue;
            const bool fromXnn = runsOnXnnpack(ops[p]);
            // A producer of the same kind allows the same level; a producer of the other kind
            // pushes this operator one level later, which flips the parity. Example: conv (0) →
            // concat (1) → conv reading the concat (2), which becomes a second XNNPACK part.
            l = std::max(l, level[p] + (fromXnn == xnn ? 0 : 1));
        }
        level[i] = l;
        maxLevel = std::max(maxLevel, l);
    }

    // A value gets a buffer of ours unless XNNPACK produces it and only the same XNNPACK part
    // reads it.
    std::vector<bool> own(valueCount, false);
    // The caller fills the input and reads the outputs through buffer(), so these values always
    // get storage.
    own[m_graph.input] = true;
    for (int id : m_graph.outputs) own[id] = true;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (!runsOnXnnpack(ops[i])) own[ops[i].output] = true;
        for (int id : ops[i].inputs) {
            const int p = producer[id];
            if (p < 0) continue;
            // A tensor internal to one XNNPACK runtime cannot be seen outside it. Values read
            // across levels, or read by a hand-run operator, therefore need our buffer.
            if (!runsOnXnnpack(ops[i]) || level[p] != level[i]) own[id] = true;
        }
    }
    // Values without a buffer keep an empty vector. define() relies on this to tell
    // runtime-internal tensors from external ones.
    m_buffers.resize(valueCount);
    for (std::size_t id = 0; id < valueCount; ++id)
        if (own[id] && !m_graph.values[id].isConstant())
            m_buffers[id].assign(graph::elementCount(m_graph.values[id].shape) + graph::kTailFloats,
                                 0.0f);

    // Parts are appended level by level, so run meets every producer before its readers.
    for (int l = 0; l <= maxLevel; ++l) {
        std::vector<int> members;
        for (std::size_t i = 0; i < ops.size(); ++i)
            if (level[i] == l) members.push_back(static_cast<int>(i));
        if (members.empty()) continue;
        if (l % 2 == 0) {
            // On failure, the parts already built stay in m_parts for the destructor to free.
            if (auto r = buildXnnpackPart(members); !r) return r;
        } else {
            m_parts.push_back(Part{nullptr, std::move(members)});
        }
    }
    return {};
}

// Defines one subgraph for the operators at one even level, then creates its runtime and sets it
// up over our buffers.
Result<void> XnnpackProgram::buildXnnpackPart(const std::vector<int>& members) {
    const auto& values = m_graph.values;
    xnn_subgraph_t subgraph = nullptr;
    // values.size() external ids are reserved so that every graph id can name an external value.
    if (xnn_create_subgraph(static_cast<std::uint32_t>(values.size()), 0, &subgraph) !=
        xnn_status_success)
        return unexpected("runtime", "XNNPACK cannot create a subgraph");
    // The subgraph is deleted on every return, including after the runtime has been created from
    // it.
    std::unique_ptr<xnn_subgraph, decltype(&xnn_delete_subgraph)> owner(subgraph,
                                                                        xnn_delete_subgraph);

    std::vector<bool> producedHere(values.size(), false);
    for (int i : members) producedHere[m_graph.operations[i].output] = true;
    std::vector<bool> defined(values.size(), false);
    std::vector<xnn_external_value> externals;

    // Values are defined under their graph ids, so ids need no translation.
    auto define = [&](int id, const float* data, const std::vector<int>& shape) -> xnn_status {
        std::array<std::size_t, XNN_MAX_TENSOR_DIMS> dims{};
        for (std::size_t k = 0; k < shape.size(); ++k) dims[k] = static_cast<std::size_t>(shape[k]);
        std::uint32_t flags = 0;
        // A non-constant value with our buffer is external: an output if this part produces it,
        // otherwise an input. A value without a buffer stays internal, and XNNPACK allocates it.
        if (!data && !m_buffers[id].empty()) {
            flags =
                producedHere[id] ? XNN_VALUE_FLAG_EXTERNAL_OUTPUT : XNN_VALUE_FLAG_EXTERNAL_INPUT;
            externals.push_back({static_cast<std::uint32_t>(id), m_buffers[id].data()});
        }
        std::uint32_t out = 0;
        return xnn_define_tensor_value(subgraph, xnn_datatype_fp32, shape.size(), dims.data(), data,
                                       static_cast<std::uint32_t>(id), flags, &out);
    };
    auto use = [&](int id) -> xnn_status {
        // Each value is defined at most once per subgraph, so a value read by several operators is
        // a single tensor.
        if (defined[id]) return xnn_status_success;
        defined[id] = true;
        const graph::Value& v = values[id];
        return define(id, v.isConstant() ? v.constant.data() : nullptr, v.shape);
    };

    for (int i : members) {
        const Operation& op = m_graph.operations[i];
        for (int id : op.inputs)
            if (xnn_status s = use(id); s != xnn_status_success) return refused(op, s);
        if (xnn_status s = use(op.output); s != xnn_status_success) return refused(op, s);
        // inputs[0] is the data input of every operator defined here.
        const std::uint32_t in = static_cast<std::uint32_t>(op.inputs[0]);
        const std::uint32_t out = static_cast<std::uint32_t>(op.output);
        const auto& x = values[op.inputs[0]].shape;

        auto copy = [&]() { return xnn_define_clamp(subgraph, -kInfinity, kInfinity, in, out, 0); };
        const xnn_status status = std::visit(
            Overloaded{
                [&](const graph::Conv2d& c) {
                    const auto& f = values[op.inputs[1]].shape;
                    const auto [lo, hi] = bounds(c.activation);
                    // The call uses 1 group, f[3] input channels per group and f[0] output
                    // channels. inputs[2] is the bias.
                    return xnn_define_convolution_2d(
                        subgraph, c.padding.top, c.padding.right, c.padding.bottom, c.padding.left,
                        f[1], f[2], c.strideH, c.strideW, c.dilationH, c.dilationW, 1, f[3], f[0],
                        lo, hi, in, op.inputs[1], op.inputs[2], out, 0);
                },
                [&](const graph::DepthwiseConv2d& c) {
                    const auto& f = values[op.inputs[1]].shape;
                    const auto [lo, hi] = bounds(c.activation);
                    // The channel count comes from the input's last dimension.
                    return xnn_define_depthwise_convolution_2d(
                        subgraph, c.padding.top, c.padding.right, c.padding.bottom, c.padding.left,
                        f[1], f[2], c.strideH, c.strideW, c.dilationH, c.dilationW,
                        c.depthMultiplier, x[3], lo, hi, in, op.inputs[1], op.inputs[2], out, 0);
                },
                [&](const graph::MaxPool2d& p) {
                    const auto [lo, hi] = bounds(p.activation);
                    // XNNPACK has no 1×1 pooling; without stride and padding it is a copy.
                    if (p.filterH == 1 && p.filterW == 1) {
                        if (p.strideH != 1 || p.strideW != 1)
                            return xnn_status_unsupported_parameter;
                        // A 1×1 window with stride 1 is just a clamp to the fused activation.
                        return xnn_define_clamp(subgraph, lo, hi, in, out, 0);
                    }
                    return xnn_define_max_pooling_2d(
                        subgraph, p.padding.top, p.padding.right, p.padding.bottom, p.padding.left,
                        p.filterH, p.filterW, p.strideH, p.strideW, 1, 1, lo, hi, in, out, 0);
                },
                [&](const graph::Add& a) {
                    const auto [lo, hi] = bounds(a.activation);
                    return xnn_define_add2(subgraph, lo, hi, in, op.inputs[1], out, 0);
                },
                [&](const graph::Concatenation&) { return xnn_status_unsupported_parameter; },
                [&](const graph::DepthToSpace& d) {
                    // A block size of 1 leaves the shape unchanged, so it becomes a copy.
                    if (d.blockSize == 1) return copy();
                    return xnn_define_depth_to_space(subgraph, in, out, d.blockSize, 0);
                },
                [&](const graph::Logistic&) { return xnn_define_sigmoid(subgraph, in, out, 0); },
                [&](const graph::Clamp& c) {
                    return xnn_define_clamp(subgraph, c.min, c.max, in, out, 0);
                },
                [&](const graph::Reshape&) {
                    // The target dimensions come from the output shape already computed for the
                    // graph.
                    const auto& shape = values[op.output].shape;
                    std::array<std::size_t, XNN_MAX_TENSOR_DIMS> dims{};
                    for (std::size_t k = 0; k < shape.size(); ++k) dims[k] = shape[k];
                    return xnn_define_static_reshape(subgraph, shape.size(), dims.data(), in, out,
                                                     0);
                },
                [&](const graph::ResizeBilinear& r) {
                    std::uint32_t flags = 0;
                    // Any other mode passes no flag.
                    if (r.mode == graph::ResizeBilinear::Mode::AlignCorners)
                        flags = XNN_FLAG_ALIGN_CORNERS;
                    if (r.mode == graph::ResizeBilinear::Mode::Legacy)
                        flags = XNN_FLAG_TENSORFLOW_LEGACY_MODE;
                    return xnn_define_static_resize_bilinear_2d(subgraph, r.height, r.width, in,
                                                                out, flags);
                },
                [&](const graph::Pad& p) {
                    std::array<std::size_t, XNN_MAX_TENSOR_DIMS> before{}, after{};
                    // Pad amounts are zero beyond the pad's rank.
                    for (std::size_t k = 0; k < p.before.size(); ++k) {
                        before[k] = p.before[k];
                        after[k] = p.after[k];
                    }
                    return xnn_define_static_constant_pad(subgraph, before.data(), after.data(),
                                                          0.0f, in, out, 0);
                },
                [&](const graph::Prelu&) {
                    // XNNPACK wants one slope per channel of an NHWC input; a slope that only
                    // varies along channels (or not at all) is rewritten as such.
                    const graph::Value& slope = values[op.inputs[1]];
                    // Only rank-4 (NHWC) inputs are accepted.
                    if (x.size() != 4) return xnn_status_unsupported_parameter;
                    const std::size_t channels = x[3];
                    const std::size_t count = graph::elementCount(slope.shape);
                    // Example: an input of [1,8,8,16] accepts a slope with 1 or 16 elements.
                    // [1,1,16] passes; [16,1,1] is refused by the next test because its last
                    // dimension is 1.
                    if (count != 1 && count != channels) return xnn_status_unsupported_parameter;
                    if (count == channels && !slope.shape.empty() && slope.shape.back() != x[3])
                        return xnn_status_unsupported_parameter;
                    // A single slope is repeated across every channel.
                    std::vector<float> perChannel = graph::makeConstantStorage(channels);
                    for (std::size_t c = 0; c < channels; ++c)
                        perChannel[c] = slope.constant[count == 1 ? 0 : c];
                    // The slopes must stay alive until the runtime is created, which happens later
                    // in this function.
                    m_derivedConstants.push_back(std::move(perChannel));
                    const std::size_t dims[1] = {channels};
                    std::uint32_t slopeId = 0;
                    if (xnn_status s = xnn_define_tensor_value(subgraph, xnn_datatype_fp32, 1, dims,
                                                               m_derivedConstants.back().data(),
                                                               XNN_INVALID_VALUE_ID, 0, &slopeId);
                        s != xnn_status_success)
                        return s;
                    return xnn_define_prelu(subgraph, in, slopeId, out, 0);
                },
            },
            op.params);
        if (status != xnn_status_success) return refused(op, status);
    }

    xnn_runtime_t runtime = nullptr;
    if (xnn_status s = xnn_create_runtime_v2(subgraph, m_threadPool, 0, &runtime);
        s != xnn_status_success)
        return unexpected("runtime", "XNNPACK cannot create a runtime (status " +
                                         std::to_string(static_cast<int>(s)) + ")");
    // The runtime is stored before setup, so if setup fails the destructor still deletes it.
    m_parts.push_back(Part{runtime, {}});
    // Setup binds each external id to a pointer into m_buffers.
    if (xnn_status s = xnn_setup_runtime(runtime, externals.size(), externals.data());
        s != xnn_status_success)
        return unexpected("runtime", "XNNPACK cannot set up a runtime (status " +
                                         std::to_string(static_cast<int>(s)) + ")");
    return {};
}

void XnnpackProgram::runByHand(const Operation& op) {
    // Only CONCATENATION reaches here (see runsOnXnnpack).
    const auto& c = std::get<graph::Concatenation>(op.params);
    // The output of a hand-run operator always has its own buffer, so the result is written
    // straight into it.
    concatenate(m_graph, op, c, m_buffers, m_buffers[op.output].data());
}

Result<void> XnnpackProgram::run() {
    for (const Part& part : m_parts) {
        if (part.runtime) {
            // The first XNNPACK failure stops the run, and later parts are not executed.
            if (xnn_status s = xnn_invoke_runtime(part.runtime); s != xnn_status_success)
                return unexpected("runtime", "XNNPACK failed to run (status " +
                                                 std::to_string(static_cast<int>(s)) + ")");
            continue;
        }
        // Within a hand-run part, operators run in graph order.
        for (int i : part.operations) runByHand(m_graph.operations[i]);
    }
    return {};
}

}  // namespace trellan::vision
