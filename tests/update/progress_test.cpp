/*
 * Checks that DownloadProgress turns a Started, Progress..., Finished stream into on-screen
 * percentages: each value shown at most once, a full download shown as 99, and an unknown or zero
 * length showing nothing. It also pins the JSON each event becomes for the interface, and which
 * Content-Length header texts parseContentLength accepts. shown feeds one DownloadProgress in
 * order and keeps only the values onEvent returns, and download builds the event streams.
 */
#include "update/progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace trellan::update {
namespace {

// One tracker for the whole stream, so repeat suppression and the state left by Started carry
// across events; an empty result means nothing was ever shown.
std::vector<int> shown(const std::vector<UpdateProgressEvent>& events) {
    DownloadProgress progress;
    std::vector<int> out;
    for (const auto& e : events)
        if (auto p = progress.onEvent(e)) out.push_back(*p);
    return out;
}

// Started carries the announced length, then one Progress per chunk, then Finished.
std::vector<UpdateProgressEvent> download(std::optional<std::uint64_t> length,
                                          const std::vector<std::uint64_t>& chunks) {
    std::vector<UpdateProgressEvent> events{Started{length}};
    for (auto c : chunks) events.push_back(Progress{c});
    events.push_back(Finished{});
    return events;
}

TEST(DownloadProgress, ShowsEachPercentageOnceAndNever100) {
    struct Case {
        const char* name;
        std::vector<UpdateProgressEvent> events;
        std::vector<int> expected;
    };
    // Ten chunks of 100000 against 1000000 move ten points each; the tenth reaches 100 but is
    // expected as 99.
    const std::vector<std::uint64_t> tenChunks(10, 100000);
    const Case cases[] = {
        {"a million bytes in chunks of 100,000",
         download(1000000, tenChunks),
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 99}},
        {"no content length stays at 0", download(std::nullopt, tenChunks), {}},
        {"a content length of 0 counts as unknown", download(0, {5, 5}), {}},
        {"small chunks repeat no percentage", download(1000, {1, 1, 8, 990}), {0, 1, 99}},
        {"more bytes than announced stay at 99", download(100, {60, 60, 60}), {60, 99}},
        {"floating-point floor as the interface has it", download(100, {29}), {28}},
        {"empty chunks before data", download(200, {0, 0, 2}), {0, 1}},
        {"progress before Started is ignored",
         {Progress{50}, Started{100}, Progress{50}, Finished{}},
         {50}},
        {"huge sizes do not overflow",
         download(std::uint64_t(1) << 62, {std::uint64_t(1) << 61}),
         {50}},
    };
    // SCOPED_TRACE names the failing case in the assertion output.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.events), c.expected);
    }
}

TEST(DownloadProgress, EventsAsTheInterfaceReceivesThem) {
    EXPECT_EQ(toJson(Started{1234}).dump(), R"({"data":{"contentLength":1234},"event":"Started"})");
    // A default Started has no length, which the JSON carries as null rather than 0; Finished has
    // no data object at all.
    EXPECT_EQ(toJson(Started{}).dump(), R"({"data":{"contentLength":null},"event":"Started"})");
    EXPECT_EQ(toJson(Progress{77}).dump(), R"({"data":{"chunkLength":77},"event":"Progress"})");
    EXPECT_EQ(toJson(Finished{}).dump(), R"({"event":"Finished"})");
}

TEST(DownloadProgress, ContentLengthHeader) {
    struct Case {
        const char* header;
        std::optional<std::uint64_t> length;
    };
    // Only plain decimal digits, optionally padded with spaces, parse; a sign, an inner space,
    // letters or a value too large for 64 bits give nullopt. "0" parses, though Started then
    // treats it as unknown.
    const Case cases[] = {
        {"1000000", 1000000},  {" 42 ", 42},          {"0", 0},
        {"", std::nullopt},    {"-1", std::nullopt},  {"+5", std::nullopt},
        {"12a", std::nullopt}, {"1 2", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(parseContentLength(c.header), c.length);
    }
}

}  // namespace
}  // namespace trellan::update
