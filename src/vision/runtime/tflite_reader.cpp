#include "vision/runtime/tflite_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "vision/runtime/tflite_schema_generated.h"

namespace trellan::vision {

namespace fb = trellan::vision::tflite;
using graph::Graph;
using graph::Operation;
using graph::Value;

namespace {

static_assert(std::endian::native == std::endian::little,
              "TFLite files are little-endian and read in place");

// TensorType values.
constexpr int kFloat32 = 0;
constexpr int kFloat16 = 1;
constexpr int kInt32 = 2;

// BuiltinOperator values.
enum Builtin : int {
    kAdd = 0,
    kConcatenation = 2,
    kConv2d = 3,
    kDepthwiseConv2d = 4,
    kDepthToSpace = 5,
    kDequantize = 6,
    kLogistic = 14,
    kMaxPool2d = 17,
    kRelu = 19,
    kRelu6 = 21,
    kReshape = 22,
    kResizeBilinear = 23,
    kCustom = 32,
    kPad = 34,
    kPrelu = 54,
    kDensify = 124,
};

std::string builtinName(int code) {
    switch (code) {
        case kAdd:
            return "ADD";
        case 1:
            return "AVERAGE_POOL_2D";
        case kConcatenation:
            return "CONCATENATION";
        case kConv2d:
            return "CONV_2D";
        case kDepthwiseConv2d:
            return "DEPTHWISE_CONV_2D";
        case kDepthToSpace:
            return "DEPTH_TO_SPACE";
        case kDequantize:
            return "DEQUANTIZE";
        case 9:
            return "FULLY_CONNECTED";
        case kLogistic:
            return "LOGISTIC";
        case kMaxPool2d:
            return "MAX_POOL_2D";
        case 18:
            return "MUL";
        case kRelu:
            return "RELU";
        case kRelu6:
            return "RELU6";
        case kReshape:
            return "RESHAPE";
        case kResizeBilinear:
            return "RESIZE_BILINEAR";
        case 25:
            return "SOFTMAX";
        case 28:
            return "TANH";
        case kCustom:
            return "CUSTOM";
        case kPad:
            return "PAD";
        case kPrelu:
            return "PRELU";
        case kDensify:
            return "DENSIFY";
        default:
            return "builtin operator " + std::to_string(code);
    }
}

std::string typeName(int type) {
    switch (type) {
        case kFloat32:
            return "FLOAT32";
        case kFloat16:
            return "FLOAT16";
        case kInt32:
            return "INT32";
        case 3:
            return "UINT8";
        case 4:
            return "INT64";
        case 9:
            return "INT8";
        default:
            return "type " + std::to_string(type);
    }
}

std::size_t typeSize(int type) {
    switch (type) {
        case kFloat32:
        case kInt32:
            return 4;
        case kFloat16:
            return 2;
        default:
            return 0;
    }
}

float halfToFloat(std::uint16_t h) {
    const std::uint32_t sign = static_cast<std::uint32_t>(h & 0x8000u) << 16;
    const std::uint32_t exponent = (h >> 10) & 0x1fu;
    const std::uint32_t mantissa = h & 0x3ffu;
    if (exponent == 0) {
        // Zero or subnormal: mantissa · 2^-24, exact in float.
        const float magnitude = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -magnitude : magnitude;
    }
    const std::uint32_t bits = exponent == 31 ? sign | 0x7f800000u | (mantissa << 13)
                                              : sign | ((exponent + 112u) << 23) | (mantissa << 13);
    return std::bit_cast<float>(bits);
}

Unexpected<Error> modelError(std::string message) {
    return unexpected("model", std::move(message));
}

// Constant bytes produced at load time (DENSIFY's output), in the tensor's own type.
struct Folded {
    int type = 0;
    std::vector<std::uint8_t> bytes;
};

// An operator as readOperator found it, for the reader of its family.
struct OperatorSite {
    const fb::Operator& op;
    int code;
    std::vector<int> inputs;  // tensor indices, each checked; -1 for an omitted bias
    std::string where;        // the operator and its output, for messages
};

class Reader {
public:
    Reader(const fb::Model& model, const fb::SubGraph& subgraph)
        : m_model(model), m_subgraph(subgraph) {}

    Result<Graph> read();

private:
    Result<const fb::Tensor*> tensor(int index, const std::string& where) const;
    std::string tensorName(int index) const;
    Result<std::vector<int>> shapeOf(int index) const;
    Result<std::span<const std::uint8_t>> fileBytes(int index) const;
    bool isConstant(int index) const;

    Result<void> countConstant(std::size_t elements);
    Result<int> defineActivation(int index);
    Result<int> input(int index);
    Result<int> floatConstant(int index);
    Result<std::vector<std::int32_t>> intConstant(int index, const std::string& where);

    // One operator: its code, output and inputs are checked here, its options by the reader
    // of its family below.
    Result<void> readOperator(const fb::Operator& op);
    Result<void> needInputs(const OperatorSite& s, std::size_t low, std::size_t high) const;
    Result<std::vector<int>> firstShape(const OperatorSite& s);
    Result<void> readConvolution(const OperatorSite& s, Operation& operation);
    Result<void> readPooling(const OperatorSite& s, Operation& operation);
    Result<void> readAdd(const OperatorSite& s, Operation& operation);
    Result<void> readConcatenation(const OperatorSite& s, Operation& operation);
    Result<void> readDepthToSpace(const OperatorSite& s, Operation& operation);
    Result<void> readActivation(const OperatorSite& s, Operation& operation);
    Result<void> readReshape(const OperatorSite& s, Operation& operation);
    Result<void> readResizeBilinear(const OperatorSite& s, Operation& operation);
    Result<void> readPad(const OperatorSite& s, Operation& operation);
    Result<void> readPrelu(const OperatorSite& s, Operation& operation);
    Result<void> foldDequantize(int in, int out);
    Result<void> foldDensify(int in, int out);
    Result<graph::Padding2d> padding(std::int8_t kind, const std::vector<int>& x, int kernelH,
                                     int kernelW, int strideH, int strideW, int dilationH,
                                     int dilationW, const std::string& where) const;

    const fb::Model& m_model;
    const fb::SubGraph& m_subgraph;
    Graph m_graph;
    std::vector<int> m_valueOf;                   // tensor index → value id, or -1
    std::vector<std::optional<Folded>> m_folded;  // tensor index → DENSIFY output
    std::size_t m_constantElements = 0;
    std::size_t m_activationElements = 0;
};

Result<const fb::Tensor*> Reader::tensor(int index, const std::string& where) const {
    const auto* tensors = m_subgraph.tensors();
    if (index < 0 || static_cast<flatbuffers::uoffset_t>(index) >= tensors->size())
        return modelError(where + " refers to tensor " + std::to_string(index) +
                          ", but there are " + std::to_string(tensors->size()));
    return tensors->Get(static_cast<flatbuffers::uoffset_t>(index));
}

std::string Reader::tensorName(int index) const {
    const fb::Tensor* t = m_subgraph.tensors()->Get(static_cast<flatbuffers::uoffset_t>(index));
    if (t->name() && t->name()->size() > 0) return t->name()->str();
    std::string name = "#";  // appended, not concatenated: avoids a GCC 12 false -Wrestrict
    name += std::to_string(index);
    return name;
}

Result<std::vector<int>> Reader::shapeOf(int index) const {
    const fb::Tensor* t = m_subgraph.tensors()->Get(static_cast<flatbuffers::uoffset_t>(index));
    const std::string name = "tensor '" + tensorName(index) + "'";
    if (!t->shape()) return modelError(name + " has no shape");
    if (t->shape()->size() > graph::kMaxRank)
        return modelError(name + " has rank " + std::to_string(t->shape()->size()) +
                          ", more than " + std::to_string(graph::kMaxRank));
    std::vector<int> shape;
    std::size_t count = 1;
    for (std::int32_t d : *t->shape()) {
        if (d < 1) return modelError(name + " has a dimension of " + std::to_string(d));
        if (static_cast<std::size_t>(d) > graph::kMaxTensorElements / count)
            return modelError(name + " has more than " + std::to_string(graph::kMaxTensorElements) +
                              " elements");
        count *= static_cast<std::size_t>(d);
        shape.push_back(d);
    }
    return shape;
}

Result<std::span<const std::uint8_t>> Reader::fileBytes(int index) const {
    const fb::Tensor* t = m_subgraph.tensors()->Get(static_cast<flatbuffers::uoffset_t>(index));
    const auto* buffers = m_model.buffers();
    const std::uint32_t b = t->buffer();
    if (b == 0) return std::span<const std::uint8_t>();
    if (!buffers || b >= buffers->size())
        return modelError("tensor '" + tensorName(index) + "' refers to buffer " +
                          std::to_string(b) + ", which does not exist");
    const fb::Buffer* buffer = buffers->Get(b);
    if (buffer->offset() != 0 || buffer->size() != 0)
        return modelError("tensor '" + tensorName(index) +
                          "' keeps its data outside the file's flatbuffer, which is not supported");
    if (!buffer->data()) return std::span<const std::uint8_t>();
    return std::span<const std::uint8_t>(buffer->data()->data(), buffer->data()->size());
}

bool Reader::isConstant(int index) const {
    if (m_folded[index]) return true;
    if (m_valueOf[index] >= 0) return m_graph.values[m_valueOf[index]].isConstant();
    auto bytes = fileBytes(index);
    return bytes && !bytes->empty();
}

Result<void> Reader::countConstant(std::size_t elements) {
    m_constantElements += elements;
    if (m_constantElements > graph::kMaxConstantElements)
        return modelError("the model's constants exceed " +
                          std::to_string(graph::kMaxConstantElements) + " elements");
    return {};
}

Result<int> Reader::defineActivation(int index) {
    const fb::Tensor* t = m_subgraph.tensors()->Get(static_cast<flatbuffers::uoffset_t>(index));
    const std::string name = "tensor '" + tensorName(index) + "'";
    if (m_valueOf[index] >= 0 || m_folded[index]) return modelError(name + " is written twice");
    if (isConstant(index)) return modelError(name + " is an operator's output but has data");
    if (t->type() != kFloat32)
        return modelError(name + " is " + typeName(t->type()) + "; only FLOAT32 is computed");
    if (t->is_variable()) return modelError(name + " is a variable, which is not supported");
    if (t->quantization() && t->quantization()->scale() && t->quantization()->scale()->size() > 0)
        return modelError(name + " is quantized, which is not supported");
    auto shape = TRY(shapeOf(index));
    m_activationElements += graph::elementCount(shape);
    if (m_activationElements > graph::kMaxActivationElements)
        return modelError("the model's activations exceed " +
                          std::to_string(graph::kMaxActivationElements) + " elements");
    m_valueOf[index] = static_cast<int>(m_graph.values.size());
    m_graph.values.push_back(Value{tensorName(index), std::move(shape), {}});
    return m_valueOf[index];
}

Result<int> Reader::input(int index) {
    if (m_valueOf[index] >= 0) return m_valueOf[index];
    if (isConstant(index)) return floatConstant(index);
    return modelError("tensor '" + tensorName(index) + "' is read before it is computed");
}

Result<int> Reader::floatConstant(int index) {
    if (m_valueOf[index] >= 0) {
        if (!m_graph.values[m_valueOf[index]].isConstant())
            return modelError("tensor '" + tensorName(index) + "' must be a constant");
        return m_valueOf[index];
    }
    const fb::Tensor* t = m_subgraph.tensors()->Get(static_cast<flatbuffers::uoffset_t>(index));
    const std::string name = "tensor '" + tensorName(index) + "'";
    auto shape = TRY(shapeOf(index));
    const std::size_t count = graph::elementCount(shape);

    std::span<const std::uint8_t> bytes;
    int type = t->type();
    if (m_folded[index]) {
        bytes = m_folded[index]->bytes;
        type = m_folded[index]->type;
    } else {
        if (t->sparsity()) return modelError(name + " is sparse and must go through DENSIFY first");
        auto file = TRY(fileBytes(index));
        bytes = file;
    }
    if (bytes.empty()) return modelError(name + " must be a constant");
    if (type == kFloat16)
        return modelError(name + " holds half floats and must go through DEQUANTIZE first");
    if (type != kFloat32)
        return modelError(name + " is " + typeName(type) + "; weights must be FLOAT32 or FLOAT16");
    if (bytes.size() != count * sizeof(float))
        return modelError(name + " has " + std::to_string(bytes.size()) + " bytes of data for " +
                          graph::shapeText(shape));
    TRY(countConstant(count));
    Value value{tensorName(index), std::move(shape), graph::makeConstantStorage(count)};
    std::memcpy(value.constant.data(), bytes.data(), bytes.size());
    m_valueOf[index] = static_cast<int>(m_graph.values.size());
    m_graph.values.push_back(std::move(value));
    return m_valueOf[index];
}

Result<std::vector<std::int32_t>> Reader::intConstant(int index, const std::string& where) {
    auto t = TRY(tensor(index, where));
    const std::string name = where + ": tensor '" + tensorName(index) + "'";
    auto shape = TRY(shapeOf(index));
    auto bytes = TRY(fileBytes(index));
    if ((t)->type() != kInt32 || bytes.empty())
        return modelError(name + " must be a constant INT32 tensor");
    const std::size_t count = graph::elementCount(shape);
    if (bytes.size() != count * sizeof(std::int32_t))
        return modelError(name + " has " + std::to_string(bytes.size()) + " bytes of data for " +
                          graph::shapeText(shape));
    std::vector<std::int32_t> values(count);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    return values;
}

Result<void> Reader::foldDequantize(int in, int out) {
    const std::string where = "DEQUANTIZE to '" + tensorName(out) + "'";
    const fb::Tensor* src = m_subgraph.tensors()->Get(static_cast<flatbuffers::uoffset_t>(in));
    const fb::Tensor* dst = m_subgraph.tensors()->Get(static_cast<flatbuffers::uoffset_t>(out));
    if (m_valueOf[out] >= 0 || m_folded[out] || isConstant(out))
        return modelError(where + ": the output is written twice");
    std::span<const std::uint8_t> bytes;
    int type = src->type();
    if (m_folded[in]) {
        bytes = m_folded[in]->bytes;
        type = m_folded[in]->type;
    } else {
        if (src->sparsity()) return modelError(where + ": the input is sparse; DENSIFY it first");
        auto file = TRY(fileBytes(in));
        bytes = file;
    }
    if (bytes.empty() || type != kFloat16)
        return modelError(where + ": only constant FLOAT16 input is supported");
    if (dst->type() != kFloat32) return modelError(where + ": the output must be FLOAT32");
    auto inShape = TRY(shapeOf(in));
    auto outShape = TRY(shapeOf(out));
    if (inShape != outShape) return modelError(where + ": input and output shapes differ");
    const std::size_t count = graph::elementCount(outShape);
    if (bytes.size() != count * sizeof(std::uint16_t))
        return modelError(where + ": the input has " + std::to_string(bytes.size()) +
                          " bytes of data for " + graph::shapeText(inShape));
    TRY(countConstant(count));
    Value value{tensorName(out), std::move(outShape), graph::makeConstantStorage(count)};
    for (std::size_t i = 0; i < count; ++i) {
        std::uint16_t h;
        std::memcpy(&h, bytes.data() + 2 * i, 2);
        value.constant[i] = halfToFloat(h);
    }
    m_valueOf[out] = static_cast<int>(m_graph.values.size());
    m_graph.values.push_back(std::move(value));
    return {};
}

// Reads one of the index arrays of a sparse dimension, whichever integer width it uses.
Result<std::vector<std::int64_t>> sparseIndices(fb::SparseIndexVector type, const void* table,
                                                const std::string& what) {
    std::vector<std::int64_t> out;
    auto copy = [&](const auto* vector) -> bool {
        if (!vector || !vector->values()) return false;
        out.assign(vector->values()->begin(), vector->values()->end());
        return true;
    };
    bool ok = false;
    switch (type) {
        case fb::SparseIndexVector_Int32Vector:
            ok = copy(static_cast<const fb::Int32Vector*>(table));
            break;
        case fb::SparseIndexVector_Uint16Vector:
            ok = copy(static_cast<const fb::Uint16Vector*>(table));
            break;
        case fb::SparseIndexVector_Uint8Vector:
            ok = copy(static_cast<const fb::Uint8Vector*>(table));
            break;
        default:
            break;
    }
    if (!ok) return modelError(what + " is missing");
    return out;
}

Result<void> Reader::foldDensify(int in, int out) {
    const std::string where = "DENSIFY to '" + tensorName(out) + "'";
    const fb::Tensor* src = m_subgraph.tensors()->Get(static_cast<flatbuffers::uoffset_t>(in));
    const fb::Tensor* dst = m_subgraph.tensors()->Get(static_cast<flatbuffers::uoffset_t>(out));
    if (m_valueOf[out] >= 0 || m_folded[out] || isConstant(out))
        return modelError(where + ": the output is written twice");
    const fb::SparsityParameters* sparsity = src->sparsity();
    if (!sparsity) return modelError(where + ": the input is not sparse");
    auto file = TRY(fileBytes(in));
    const std::size_t elementSize = typeSize(src->type());
    if (elementSize == 0 || src->type() == kInt32)
        return modelError(where + ": the input is " + typeName(src->type()));
    if (dst->type() != src->type()) return modelError(where + ": input and output types differ");
    auto shape = TRY(shapeOf(in));
    auto outShape = TRY(shapeOf(out));
    if (shape != outShape) return modelError(where + ": input and output shapes differ");
    const std::size_t rank = shape.size();
    if (rank == 0) return modelError(where + ": the input is a scalar");

    // Only the layout these models use: identity traversal, no blocks, every dimension dense
    // except possibly the last, which may be CSR.
    const auto* order = sparsity->traversal_order();
    const auto* dims = sparsity->dim_metadata();
    if (!order || order->size() != rank || !dims || dims->size() != rank)
        return modelError(where + ": sparsity does not describe every dimension");
    for (std::size_t i = 0; i < rank; ++i)
        if (order->Get(static_cast<flatbuffers::uoffset_t>(i)) != static_cast<int>(i))
            return modelError(where + ": only the identity traversal order is supported");
    if (sparsity->block_map() && sparsity->block_map()->size() > 0)
        return modelError(where + ": block sparsity is not supported");
    for (std::size_t i = 0; i + 1 < rank; ++i) {
        const fb::DimensionMetadata* d = dims->Get(static_cast<flatbuffers::uoffset_t>(i));
        if (d->format() != 0 || d->dense_size() != (shape)[i])
            return modelError(where + ": only the last dimension may be sparse");
    }

    const std::size_t count = graph::elementCount(shape);
    TRY(countConstant(count));
    Folded folded{src->type(), std::vector<std::uint8_t>(count * elementSize, 0)};
    const fb::DimensionMetadata* last = dims->Get(static_cast<flatbuffers::uoffset_t>(rank - 1));
    const std::size_t cols = static_cast<std::size_t>(shape.back());
    const std::size_t rows = count / cols;
    if (last->format() == 0) {
        if (last->dense_size() != shape.back() || file.size() != folded.bytes.size())
            return modelError(where + ": dense data does not match " + graph::shapeText(shape));
        std::memcpy(folded.bytes.data(), file.data(), file.size());
    } else if (last->format() == 1) {
        auto segments = TRY(sparseIndices(last->array_segments_type(), last->array_segments(),
                                          where + ": array_segments"));
        auto indices = TRY(sparseIndices(last->array_indices_type(), last->array_indices(),
                                         where + ": array_indices"));
        const std::size_t stored = indices.size();
        if (segments.size() != rows + 1 || segments.front() != 0 ||
            static_cast<std::size_t>(segments.back()) != stored)
            return modelError(where + ": array_segments does not frame " + std::to_string(rows) +
                              " rows of " + std::to_string(stored) + " values");
        if (file.size() != stored * elementSize)
            return modelError(where + ": " + std::to_string(file.size()) + " bytes of data for " +
                              std::to_string(stored) + " stored values");
        for (std::size_t r = 0; r < rows; ++r)
            if ((segments)[r + 1] < (segments)[r])
                return modelError(where + ": array_segments decreases");
        for (std::size_t r = 0; r < rows; ++r) {
            const std::int64_t begin = (segments)[r];
            const std::int64_t end = (segments)[r + 1];
            for (std::int64_t k = begin; k < end; ++k) {
                const std::int64_t column = (indices)[static_cast<std::size_t>(k)];
                if (column < 0 || static_cast<std::size_t>(column) >= cols)
                    return modelError(where + ": column " + std::to_string(column) +
                                      " out of range");
                std::memcpy(folded.bytes.data() +
                                (r * cols + static_cast<std::size_t>(column)) * elementSize,
                            file.data() + static_cast<std::size_t>(k) * elementSize, elementSize);
            }
        }
    } else {
        return modelError(where + ": unknown dimension format " + std::to_string(last->format()));
    }
    m_folded[out] = std::move(folded);
    return {};
}

Result<graph::Padding2d> Reader::padding(std::int8_t kind, const std::vector<int>& x, int kernelH,
                                         int kernelW, int strideH, int strideW, int dilationH,
                                         int dilationW, const std::string& where) const {
    graph::Padding2d p;
    if (kind == 1) return p;  // VALID
    if (kind != 0) return modelError(where + ": unknown padding " + std::to_string(kind));
    if (x.size() != 4) return modelError(where + ": the input must have rank 4");
    if (strideH < 1 || strideW < 1 || dilationH < 1 || dilationW < 1)
        return modelError(where + ": strides and dilations must be at least 1");
    // SAME: the output has ceil(in / stride) positions; the padding it needs is split with
    // the odd element after, as TensorFlow does, so stride-2 layers pad asymmetrically.
    auto split = [](long in, long kernel, long stride, long dilation, int& before, int& after) {
        const long out = (in + stride - 1) / stride;
        const long needed = (out - 1) * stride + (kernel - 1) * dilation + 1 - in;
        const long total =
            std::clamp(needed, 0L, static_cast<long>(std::numeric_limits<int>::max()));
        before = static_cast<int>(total / 2);
        after = static_cast<int>(total - total / 2);
    };
    split(x[1], kernelH, strideH, dilationH, p.top, p.bottom);
    split(x[2], kernelW, strideW, dilationW, p.left, p.right);
    return p;
}

Result<graph::Activation> activation(std::int8_t code, const std::string& where) {
    switch (code) {
        case 0:
            return graph::Activation::None;
        case 1:
            return graph::Activation::Relu;
        case 3:
            return graph::Activation::Relu6;
        default:
            return modelError(where + ": unsupported fused activation " + std::to_string(code));
    }
}

Result<void> Reader::readOperator(const fb::Operator& op) {
    const auto* codes = m_model.operator_codes();
    if (!codes || op.opcode_index() >= codes->size())
        return modelError("an operator refers to operator code " +
                          std::to_string(op.opcode_index()) + ", which does not exist");
    const fb::OperatorCode* opcode = codes->Get(op.opcode_index());
    const int code = std::max<int>(opcode->deprecated_builtin_code(), opcode->builtin_code());
    std::string opName = builtinName(code);

    if (!op.outputs() || op.outputs()->size() != 1)
        return modelError(opName + ": exactly one output is supported");
    const int out = op.outputs()->Get(0);
    TRY(tensor(out, opName));
    const std::string where = opName + " '" + tensorName(out) + "'";

    std::vector<int> inputs;
    if (op.inputs())
        for (std::int32_t i : *op.inputs()) inputs.push_back(i);
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        // Only a convolution's bias is optional.
        const bool optional = (code == kConv2d || code == kDepthwiseConv2d) && k == 2;
        if (inputs[k] == -1 && optional) continue;
        TRY(tensor(inputs[k], where));
    }
    const OperatorSite site{op, code, std::move(inputs), where};
    switch (code) {
        case kDequantize:
            if (auto r = needInputs(site, 1, 1); !r) return r;
            return foldDequantize(site.inputs[0], out);
        case kDensify:
            if (auto r = needInputs(site, 1, 1); !r) return r;
            return foldDensify(site.inputs[0], out);
        default:
            break;
    }

    Operation operation;
    operation.name = tensorName(out);
    Result<void> read;
    switch (code) {
        case kConv2d:
        case kDepthwiseConv2d:
            read = readConvolution(site, operation);
            break;
        case kMaxPool2d:
            read = readPooling(site, operation);
            break;
        case kAdd:
            read = readAdd(site, operation);
            break;
        case kConcatenation:
            read = readConcatenation(site, operation);
            break;
        case kDepthToSpace:
            read = readDepthToSpace(site, operation);
            break;
        case kLogistic:
        case kRelu:
        case kRelu6:
            read = readActivation(site, operation);
            break;
        case kReshape:
            read = readReshape(site, operation);
            break;
        case kResizeBilinear:
            read = readResizeBilinear(site, operation);
            break;
        case kPad:
            read = readPad(site, operation);
            break;
        case kPrelu:
            read = readPrelu(site, operation);
            break;
        case kCustom: {
            const std::string custom = opcode->custom_code() ? opcode->custom_code()->str() : "";
            return modelError("unsupported operator: custom operator '" + custom + "' (at '" +
                              tensorName(out) + "')");
        }
        default:
            return modelError("unsupported operator: " + opName + " (at '" + tensorName(out) +
                              "')");
    }
    if (!read) return read;

    if (m_graph.values[operation.inputs[0]].isConstant() && code != kConcatenation && code != kAdd)
        return modelError(where + ": the input is a constant");
    auto outId = TRY(defineActivation(out));
    operation.output = outId;
    auto shape = TRY(graph::inferOutputShape(m_graph, operation));
    if (shape != m_graph.values[outId].shape)
        return modelError(where + ": the output should be " + graph::shapeText(shape) +
                          " but the file says " + graph::shapeText(m_graph.values[outId].shape));
    m_graph.operations.push_back(std::move(operation));
    return {};
}

Result<void> Reader::needInputs(const OperatorSite& s, std::size_t low, std::size_t high) const {
    if (s.inputs.size() < low || s.inputs.size() > high)
        return modelError(s.where + ": has " + std::to_string(s.inputs.size()) + " inputs");
    return {};
}

Result<std::vector<int>> Reader::firstShape(const OperatorSite& s) {
    auto id = TRY(input(s.inputs[0]));
    return m_graph.values[id].shape;
}

// Convolutions: CONV_2D and DEPTHWISE_CONV_2D, with an optional bias.
Result<void> Reader::readConvolution(const OperatorSite& s, Operation& operation) {
    if (auto r = needInputs(s, 2, 3); !r) return r;
    auto x = TRY(firstShape(s));
    auto filter = TRY(floatConstant(s.inputs[1]));
    const std::vector<int> f = m_graph.values[filter].shape;
    if (f.size() != 4) return modelError(s.where + ": the filter must have rank 4");
    int bias = -1;
    if (s.inputs.size() == 3 && s.inputs[2] != -1) {
        auto b = TRY(floatConstant(s.inputs[2]));
        bias = b;
    } else {
        const int channels = s.code == kConv2d ? f[0] : f[3];
        if (auto r = countConstant(static_cast<std::size_t>(channels)); !r) return r;
        bias = static_cast<int>(m_graph.values.size());
        m_graph.values.push_back(
            Value{s.where + " bias", {channels}, graph::makeConstantStorage(channels)});
    }
    if (s.code == kConv2d) {
        const fb::Conv2DOptions* o = s.op.builtin_options_as_Conv2DOptions();
        if (!o) return modelError(s.where + ": Conv2DOptions are missing");
        auto act = TRY(activation(o->fused_activation_function(), s.where));
        auto pad = TRY(padding(o->padding(), x, f[1], f[2], o->stride_h(), o->stride_w(),
                               o->dilation_h_factor(), o->dilation_w_factor(), s.where));
        operation.params = graph::Conv2d{
            o->stride_h(), o->stride_w(), o->dilation_h_factor(), o->dilation_w_factor(), pad, act};
    } else {
        const fb::DepthwiseConv2DOptions* o = s.op.builtin_options_as_DepthwiseConv2DOptions();
        if (!o) return modelError(s.where + ": DepthwiseConv2DOptions are missing");
        auto act = TRY(activation(o->fused_activation_function(), s.where));
        auto pad = TRY(padding(o->padding(), x, f[1], f[2], o->stride_h(), o->stride_w(),
                               o->dilation_h_factor(), o->dilation_w_factor(), s.where));
        // Converters do not always fill depth_multiplier; the filter says it.
        if (x.size() != 4 || (x)[3] < 1 || f[3] % (x)[3] != 0)
            return modelError(s.where + ": filter " + graph::shapeText(f) + " does not fit input " +
                              graph::shapeText(x));
        graph::DepthwiseConv2d params;
        params.strideH = o->stride_h();
        params.strideW = o->stride_w();
        params.dilationH = o->dilation_h_factor();
        params.dilationW = o->dilation_w_factor();
        params.depthMultiplier = f[3] / (x)[3];
        params.padding = pad;
        params.activation = act;
        operation.params = params;
    }
    operation.inputs = {m_valueOf[s.inputs[0]], filter, bias};
    return {};
}

// Pooling: MAX_POOL_2D.
Result<void> Reader::readPooling(const OperatorSite& s, Operation& operation) {
    if (auto r = needInputs(s, 1, 1); !r) return r;
    auto x = TRY(firstShape(s));
    const fb::Pool2DOptions* o = s.op.builtin_options_as_Pool2DOptions();
    if (!o) return modelError(s.where + ": Pool2DOptions are missing");
    auto act = TRY(activation(o->fused_activation_function(), s.where));
    auto pad = TRY(padding(o->padding(), x, o->filter_height(), o->filter_width(), o->stride_h(),
                           o->stride_w(), 1, 1, s.where));
    operation.params = graph::MaxPool2d{
        o->filter_height(), o->filter_width(), o->stride_h(), o->stride_w(), pad, act};
    operation.inputs = {m_valueOf[s.inputs[0]]};
    return {};
}

// Elementwise: ADD of two values, one of which may be a constant.
Result<void> Reader::readAdd(const OperatorSite& s, Operation& operation) {
    if (auto r = needInputs(s, 2, 2); !r) return r;
    graph::Add params;
    if (const fb::AddOptions* o = s.op.builtin_options_as_AddOptions()) {
        auto act = TRY(activation(o->fused_activation_function(), s.where));
        params.activation = act;
    }
    for (int i : s.inputs) {
        auto id = TRY(input(i));
        operation.inputs.push_back(id);
    }
    if (m_graph.values[operation.inputs[0]].isConstant() &&
        m_graph.values[operation.inputs[1]].isConstant())
        return modelError(s.where + ": both s.inputs are constants");
    operation.params = params;
    return {};
}

// Joining: CONCATENATION along one axis.
Result<void> Reader::readConcatenation(const OperatorSite& s, Operation& operation) {
    if (s.inputs.empty()) return modelError(s.where + ": has no s.inputs");
    const fb::ConcatenationOptions* o = s.op.builtin_options_as_ConcatenationOptions();
    if (!o) return modelError(s.where + ": ConcatenationOptions are missing");
    auto act = TRY(activation(o->fused_activation_function(), s.where));
    bool anyComputed = false;
    for (int i : s.inputs) {
        auto id = TRY(input(i));
        operation.inputs.push_back(id);
        anyComputed = anyComputed || !m_graph.values[id].isConstant();
    }
    if (!anyComputed) return modelError(s.where + ": every input is a constant");
    const long rank = static_cast<long>(m_graph.values[operation.inputs[0]].shape.size());
    const long axis = o->axis() < 0 ? o->axis() + rank : o->axis();
    if (axis < 0 || axis >= rank)
        return modelError(s.where + ": axis " + std::to_string(o->axis()) + " out of range");
    operation.params = graph::Concatenation{static_cast<int>(axis), act};
    return {};
}

// Reshaping: DEPTH_TO_SPACE.
Result<void> Reader::readDepthToSpace(const OperatorSite& s, Operation& operation) {
    if (auto r = needInputs(s, 1, 1); !r) return r;
    auto x = TRY(firstShape(s));
    const fb::DepthToSpaceOptions* o = s.op.builtin_options_as_DepthToSpaceOptions();
    if (!o) return modelError(s.where + ": DepthToSpaceOptions are missing");
    operation.params = graph::DepthToSpace{o->block_size()};
    operation.inputs = {m_valueOf[s.inputs[0]]};
    return {};
}

// Elementwise: LOGISTIC, RELU and RELU6.
Result<void> Reader::readActivation(const OperatorSite& s, Operation& operation) {
    if (auto r = needInputs(s, 1, 1); !r) return r;
    auto x = TRY(firstShape(s));
    if (s.code == kLogistic)
        operation.params = graph::Logistic{};
    else
        operation.params =
            graph::Clamp{0.0f, s.code == kRelu6 ? 6.0f : std::numeric_limits<float>::infinity()};
    operation.inputs = {m_valueOf[s.inputs[0]]};
    return {};
}

// Reshaping: RESHAPE to the output tensor's stated shape.
Result<void> Reader::readReshape(const OperatorSite& s, Operation& operation) {
    if (auto r = needInputs(s, 1, 2); !r) return r;
    auto x = TRY(firstShape(s));
    if (s.inputs.size() == 2 && s.inputs[1] != -1) {
        // The output tensor's shape is what counts; a shape computed at run time
        // would be a dynamic reshape, which these networks do not have.
        TRY(intConstant(s.inputs[1], s.where));
    }
    operation.params = graph::Reshape{};
    operation.inputs = {m_valueOf[s.inputs[0]]};
    return {};
}

// Resampling: RESIZE_BILINEAR to a constant size.
Result<void> Reader::readResizeBilinear(const OperatorSite& s, Operation& operation) {
    if (auto r = needInputs(s, 2, 2); !r) return r;
    auto x = TRY(firstShape(s));
    auto size = TRY(intConstant(s.inputs[1], s.where));
    if (size.size() != 2) return modelError(s.where + ": the size must have 2 values");
    graph::ResizeBilinear params;
    params.height = (size)[0];
    params.width = (size)[1];
    params.mode = graph::ResizeBilinear::Mode::Legacy;
    if (const fb::ResizeBilinearOptions* o = s.op.builtin_options_as_ResizeBilinearOptions()) {
        if (o->align_corners() && o->half_pixel_centers())
            return modelError(s.where + ": align_corners and half_pixel_centers together");
        if (o->align_corners()) params.mode = graph::ResizeBilinear::Mode::AlignCorners;
        if (o->half_pixel_centers()) params.mode = graph::ResizeBilinear::Mode::HalfPixelCenters;
    }
    operation.params = params;
    operation.inputs = {m_valueOf[s.inputs[0]]};
    return {};
}

// Reshaping: PAD with constant paddings.
Result<void> Reader::readPad(const OperatorSite& s, Operation& operation) {
    if (auto r = needInputs(s, 2, 2); !r) return r;
    auto x = TRY(firstShape(s));
    auto paddings = TRY(intConstant(s.inputs[1], s.where));
    if (paddings.size() != 2 * x.size())
        return modelError(s.where + ": the paddings must be [" + std::to_string(x.size()) + ", 2]");
    graph::Pad params;
    for (std::size_t i = 0; i < x.size(); ++i) {
        params.before.push_back((paddings)[2 * i]);
        params.after.push_back((paddings)[2 * i + 1]);
    }
    operation.params = std::move(params);
    operation.inputs = {m_valueOf[s.inputs[0]]};
    return {};
}

// Elementwise: PRELU with a constant slope.
Result<void> Reader::readPrelu(const OperatorSite& s, Operation& operation) {
    if (auto r = needInputs(s, 2, 2); !r) return r;
    auto x = TRY(firstShape(s));
    auto slope = TRY(floatConstant(s.inputs[1]));
    operation.params = graph::Prelu{};
    operation.inputs = {m_valueOf[s.inputs[0]], slope};
    return {};
}

Result<Graph> Reader::read() {
    if (!m_subgraph.tensors() || !m_subgraph.operators() || !m_subgraph.inputs() ||
        !m_subgraph.outputs())
        return modelError("the model's graph lacks tensors, operators, inputs or outputs");
    const std::size_t tensorCount = m_subgraph.tensors()->size();
    m_valueOf.assign(tensorCount, -1);
    m_folded.resize(tensorCount);

    if (m_subgraph.inputs()->size() != 1)
        return modelError("the model has " + std::to_string(m_subgraph.inputs()->size()) +
                          " inputs; exactly one is supported");
    const int in = m_subgraph.inputs()->Get(0);
    TRY(tensor(in, "the model's input"));
    auto inputId = TRY(defineActivation(in));
    m_graph.input = inputId;

    for (const fb::Operator* op : *m_subgraph.operators()) TRY(readOperator(*op));

    if (m_subgraph.outputs()->size() == 0) return modelError("the model has no outputs");
    for (std::int32_t out : *m_subgraph.outputs()) {
        TRY(tensor(out, "the model's outputs"));
        const int id = m_valueOf[out];
        if (id < 0 || m_graph.values[id].isConstant())
            return modelError("output '" + tensorName(out) + "' is not computed by the model");
        for (int seen : m_graph.outputs)
            if (seen == id || m_graph.values[seen].name == m_graph.values[id].name)
                return modelError("output '" + tensorName(out) + "' is listed twice");
        m_graph.outputs.push_back(id);
    }
    return std::move(m_graph);
}

}  // namespace

Result<graph::Graph> readTfliteModel(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8 || bytes.size() >= FLATBUFFERS_MAX_BUFFER_SIZE)
        return modelError("not a TFLite model: " + std::to_string(bytes.size()) + " bytes");
    // Flatbuffers reads scalars in place, so the buffer must be aligned like the file's
    // largest scalar; copy when the caller's bytes are not.
    std::unique_ptr<std::uint64_t[]> aligned;
    const std::uint8_t* data = bytes.data();
    if (reinterpret_cast<std::uintptr_t>(data) % alignof(std::uint64_t) != 0) {
        aligned = std::make_unique<std::uint64_t[]>((bytes.size() + 7) / 8);
        std::memcpy(aligned.get(), bytes.data(), bytes.size());
        data = reinterpret_cast<const std::uint8_t*>(aligned.get());
    }
    if (!fb::ModelBufferHasIdentifier(data))
        return modelError("not a TFLite model: the file identifier is not TFL3");
    flatbuffers::Verifier verifier(data, bytes.size());
    if (!fb::VerifyModelBuffer(verifier))
        return modelError(
            "malformed TFLite model: the file is truncated or corrupt "
            "(flatbuffer verification failed)");
    const fb::Model* model = fb::GetModel(data);
    if (model->version() != 3)
        return modelError("unsupported TFLite model version " + std::to_string(model->version()) +
                          "; 3 is supported");
    if (!model->subgraphs() || model->subgraphs()->size() == 0)
        return modelError("the model has no graph");
    return Reader(*model, *model->subgraphs()->Get(0)).read();
}

}  // namespace trellan::vision
