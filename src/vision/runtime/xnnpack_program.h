#pragma once
// A graph compiled for XNNPACK. Operators XNNPACK's subgraph API has are grouped into as few
// XNNPACK runtimes as the graph's order allows; the rest (CONCATENATION, which this XNNPACK
// lacks) run as plain loops between them. Every tensor that crosses from one part to another,
// and the graph's input and outputs, live in buffers owned here that never move, so the
// runtimes are set up once and run() only computes.

#include <memory>
#include <span>
#include <vector>

#include "base/result.h"
#include "vision/runtime/graph.h"

struct pthreadpool;
struct xnn_runtime;

namespace trellan::vision {

class XnnpackProgram {
public:
    // threads: 1 runs on the calling thread; more creates a thread pool.
    // Errors: "runtime" when XNNPACK cannot start or refuses an operator.
    static Result<std::unique_ptr<XnnpackProgram>> create(graph::Graph graph, int threads);

    ~XnnpackProgram();
    XnnpackProgram(const XnnpackProgram&) = delete;
    XnnpackProgram& operator=(const XnnpackProgram&) = delete;

    // The graph as run. Weights that XNNPACK copied into its own layout are freed (marked
    // `packed`); the rest, which XNNPACK reads in place, live as long as the program.
    const graph::Graph& graph() const { return m_graph; }
    // The buffer of the graph's input or one of its outputs (exactly the value's elements).
    std::span<float> buffer(int valueId);
    Result<void> run();

private:
    struct Part {
        xnn_runtime* runtime = nullptr;  // an XNNPACK part, or
        std::vector<int> operations;     // operators run by hand, in order
    };

    explicit XnnpackProgram(graph::Graph graph) : m_graph(std::move(graph)) {}
    Result<void> build(int threads);
    Result<void> buildXnnpackPart(const std::vector<int>& operations);
    void runByHand(const graph::Operation& op);
    void releasePackedWeights();

    graph::Graph m_graph;
    pthreadpool* m_threadPool = nullptr;
    std::vector<std::vector<float>> m_buffers;           // by value id; empty if XNNPACK-internal
    std::vector<std::vector<float>> m_derivedConstants;  // weights reshaped for XNNPACK
    std::vector<Part> m_parts;
};

}  // namespace trellan::vision
