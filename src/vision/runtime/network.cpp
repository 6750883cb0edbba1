#include "vision/runtime/network.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "vision/runtime/graph.h"
#include "vision/runtime/tflite_reader.h"
#include "vision/runtime/xnnpack_program.h"

namespace trellan::vision {

namespace {

// Model files are a few MB; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxModelFileBytes = std::uintmax_t{512} << 20;
constexpr int kMaxThreads = 64;

Result<void> checkOptions(const NetworkOptions& options) {
    if (options.threads < 1 || options.threads > kMaxThreads)
        return unexpected("options", "threads must be 1 to " + std::to_string(kMaxThreads) +
                                         ", not " + std::to_string(options.threads));
    return {};
}

// Reads and parses a model file; its bytes are gone when this returns, before XNNPACK packs
// the weights, which lowers the peak memory of loading.
Result<graph::Graph> readModelFile(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec)
        return unexpected(ErrorKind::Io, "io",
                          "cannot read model " + file.string() + ": " + ec.message());
    if (size > kMaxModelFileBytes)
        return unexpected("model", "model " + file.string() + " is " + std::to_string(size) +
                                       " bytes, more than a model can be");
    std::ifstream in(file, std::ios::binary);
    // 8-byte elements keep the flatbuffer aligned for reading in place.
    std::vector<std::uint64_t> storage((size + 7) / 8);
    if (!in ||
        !in.read(reinterpret_cast<char*>(storage.data()), static_cast<std::streamsize>(size)))
        return unexpected(ErrorKind::Io, "io", "cannot read model " + file.string());
    return readTfliteModel({reinterpret_cast<const std::uint8_t*>(storage.data()), size});
}

}  // namespace

struct Network::Impl {
    std::unique_ptr<XnnpackProgram> program;
    const graph::Graph& graph() const { return program->graph(); }
};

Network::Network(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Network::~Network() = default;

Result<std::unique_ptr<Network>> Network::fromGraph(graph::Graph graph,
                                                    const NetworkOptions& options) {
    auto kept = TRY(graph::keepOutputs(std::move(graph), options.outputs));
    auto program = TRY(XnnpackProgram::create(std::move(kept), options.threads));
    auto impl = std::make_unique<Impl>();
    impl->program = std::move(program);
    return std::unique_ptr<Network>(new Network(std::move(impl)));
}

Result<std::unique_ptr<Network>> Network::create(std::span<const std::uint8_t> modelBytes,
                                                 const NetworkOptions& options) {
    TRY(checkOptions(options));
    auto read = TRY(readTfliteModel(modelBytes));
    return fromGraph(std::move(read), options);
}

Result<std::unique_ptr<Network>> Network::load(const std::filesystem::path& file,
                                               const NetworkOptions& options) {
    TRY(checkOptions(options));
    auto named = [&](Error e) {
        // Model errors name the file; io errors already do.
        if (e.kind != ErrorKind::Io) e.message = file.filename().string() + ": " + e.message;
        return unexpected(std::move(e));
    };
    auto read = readModelFile(file);
    if (!read) return named(read.error());
    auto network = fromGraph(std::move(*read), options);
    if (!network) return named(network.error());
    return network;
}

const std::vector<int>& Network::inputShape() const {
    return m_impl->graph().values[m_impl->graph().input].shape;
}

std::span<float> Network::input() {
    return m_impl->program->buffer(m_impl->graph().input);
}

Result<void> Network::run() {
    return m_impl->program->run();
}

Result<Tensor> Network::output(std::string_view name) const {
    for (int id : m_impl->graph().outputs) {
        const graph::Value& v = m_impl->graph().values[id];
        if (v.name == name) return Tensor{v.shape, m_impl->program->buffer(id)};
    }
    std::string known;
    for (int id : m_impl->graph().outputs) known += " '" + m_impl->graph().values[id].name + "'";
    return unexpected("model", "the network has no output '" + std::string(name) +
                                   "' (pruned or unknown); its outputs are" + known);
}

std::vector<std::string> Network::outputNames() const {
    std::vector<std::string> names;
    for (int id : m_impl->graph().outputs) names.push_back(m_impl->graph().values[id].name);
    return names;
}

std::filesystem::path modelDirectoryOverride() {
    if (const char* dir = std::getenv("TRELLAN_MODEL_DIR"); dir && *dir) return dir;
    return {};
}

std::filesystem::path modelDirectory() {
    std::filesystem::path dir = modelDirectoryOverride();
    return dir.empty() ? std::filesystem::path(TRELLAN_BUILD_MODEL_DIR) : dir;
}

}  // namespace trellan::vision
