#pragma once
// A MediaPipe TFLite network, read once and run natively on XNNPACK.
//
// Loading verifies the whole file (it is outside input), folds half-float and sparse weights
// into plain float constants and keeps only the outputs asked for; anything the runtime does
// not know (an operator, a tensor type, an option) is a load failure, never a crash. After a
// successful load, run() does not allocate. A Network is used by one thread at a time.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace trellan::vision {

namespace graph {
struct Graph;
}

struct NetworkOptions {
    // XNNPACK worker threads; 1 runs on the calling thread without a thread pool. 1 to 64.
    int threads = 1;
    // Names of the outputs to keep; empty keeps all of the model's outputs. Work that only
    // feeds dropped outputs is not run. An unknown name is a load failure.
    std::vector<std::string> outputs;
};

// A view into the network's output buffer, valid until the next run() or the network's end.
struct Tensor {
    std::vector<int> shape;       // e.g. {1, 195}
    std::span<const float> data;  // NHWC, float32, product(shape) values
};

class Network {
public:
    // Reads a model held in memory. The bytes are only read during the call.
    // Errors: "model" for a malformed file, an unsupported operator or tensor type, a graph
    // that does not fit together; "options" for invalid options; "runtime" if XNNPACK fails.
    static Result<std::unique_ptr<Network>> create(std::span<const std::uint8_t> modelBytes,
                                                   const NetworkOptions& options);
    // Reads a model file; "io" if it cannot be read, otherwise as create().
    static Result<std::unique_ptr<Network>> load(const std::filesystem::path& file,
                                                 const NetworkOptions& options);

    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // The single input's shape, NHWC, e.g. {1, 256, 256, 3}.
    const std::vector<int>& inputShape() const;
    // The input tensor (float32, NHWC); write it before run(). Its contents survive run().
    std::span<float> input();
    // Runs the network on the current input.
    Result<void> run();
    // The output of that name after the last run(); "model" error for an unknown or pruned
    // name. Before the first run() the data is zero.
    Result<Tensor> output(std::string_view name) const;
    // The kept outputs' names, in the model's order.
    std::vector<std::string> outputNames() const;

    struct Impl;

private:
    explicit Network(std::unique_ptr<Impl> impl);
    static Result<std::unique_ptr<Network>> fromGraph(graph::Graph graph,
                                                      const NetworkOptions& options);
    std::unique_ptr<Impl> m_impl;
};

// The program reads its models from the table packed into it (assets), unless
// $TRELLAN_MODEL_DIR names a folder of model files to use instead: that folder, or empty.
std::filesystem::path modelDirectoryOverride();

// The folder of model files for development and tests: $TRELLAN_MODEL_DIR when set, else the
// build's model folder (`<build>/models`, filled by scripts/fetch-models during the build).
std::filesystem::path modelDirectory();

}  // namespace trellan::vision
