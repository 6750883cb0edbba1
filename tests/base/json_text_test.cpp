/*
 * Tests the JSON text helpers. appendJsonNumber formats doubles the way JavaScript prints numbers.
 * parseJson reads text into nlohmann::ordered_json the way a browser would: repeated keys resolve
 * in place, and overflowing numbers become infinity. writeJson writes compactly without recursion.
 * jsonNestingDepth measures bracket depth outside strings, and boundNesting caps it. Most cases
 * parse and then write again, so each pair of texts checks both directions at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json_text.h"

namespace trellan {
namespace {

TEST(AppendJsonNumber, WritesNumbersAsJavaScriptDoes) {
    struct Case {
        double value;
        const char* text;
    };
    // -0 is written as "0". 1e-7 and 1e21 switch to exponent form, while integers below 1e21 are
    // written out in full. A value needing more digits than a double holds is printed at its
    // shortest exact form and padded with zeros, as in "123456789012345680000". Infinity and NaN
    // become "null".
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-5, "-5"},
        {65, "65"},
        {47.5, "47.5"},
        {0.1, "0.1"},
        {1e-7, "1e-7"},
        {1e15, "1000000000000000"},
        {8640000000000000, "8640000000000000"},
        {9007199254740992, "9007199254740992"},
        {1e21, "1e+21"},
        {123456789012345678901.0, "123456789012345680000"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        appendJsonNumber(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

TEST(WriteJson, ReadAndWrittenAgainAsABrowserWould) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"null", "null"},
        {"true", "true"},
        {"\"caf\\u00e9 \\\"quoted\\\" \\n\"", "\"caf\xc3\xa9 \\\"quoted\\\" \\n\""},
        {"[]", "[]"},
        {"{}", "{}"},
        {"{ \"b\" : [1, 2.5,-0.000001,1e-7,null,false,{\"c\":\"\"}],\"a\":{}}",
         "{\"b\":[1,2.5,-0.000001,1e-7,null,false,{\"c\":\"\"}],\"a\":{}}"},
        {"[9007199254740993,-9223372036854775808,18446744073709551615,1e400,1.0]",
         "[9007199254740993,-9223372036854775808,18446744073709551615,null,1]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parseJson(c.text);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(writeJson(*v), c.written);
    }
}

TEST(WriteJson, WritesDeepNestingWithoutRecursion) {
    // Far deeper than a recursive writer's stack allows.
    const std::size_t depth = 200'000;
    std::string text;
    // The expected text is built flat. The value below is built bottom-up, moving each level into
    // a new array and object, so neither construction recurses. The result is 400,000 brackets
    // deep.
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":[";
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) text += "]}";
    nlohmann::ordered_json v = 1;
    for (std::size_t i = 0; i < depth; ++i) {
        auto array = nlohmann::ordered_json::array();
        array.push_back(std::move(v));
        v = nlohmann::ordered_json::object();
        v["a"] = std::move(array);
    }
    EXPECT_EQ(writeJson(v), text);
}

TEST(JsonNestingDepth, CountsBracketsOutsideStrings) {
    struct Case {
        const char* text;
        std::size_t depth;
    };
    // Depth is the deepest count of open brackets. Brackets inside strings don't count, even after
    // an escaped quote. Leading closers don't hide later openers: "]]][[" gives 2.
    const Case cases[] = {
        {"", 0},
        {"5", 0},
        {"[]", 1},
        {"[[],[[]]]", 3},
        {"{\"a\":[{}]}", 3},
        {"\"[[[\"", 0},
        {"[\"\\\"[[\"]", 1},
        {"]]][[", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jsonNestingDepth(c.text), c.depth);
    }
}

TEST(BoundNesting, ReplacesOnlyTheTooDeepValuesByNull) {
    struct Case {
        const char* text;
        std::size_t maxDepth;
        const char* bounded;
    };
    // A value that would open past maxDepth is replaced by null together with its contents, and
    // shallower siblings survive. In "[[[1]],2]" at depth 2, the innermost [1] becomes null.
    // Brackets inside strings are ignored. An unterminated too-deep value is dropped entirely, and
    // no closers are added.
    const Case cases[] = {
        {"[[1]]", 2, "[[1]]"},
        {"[[[1]],2]", 2, "[[null],2]"},
        {"{\"a\":{\"b\":{\"c\":1}},\"d\":[[]]}", 2, "{\"a\":{\"b\":null},\"d\":[null]}"},
        {"[[\"]]\\\"[\",[\"}\"]],3]", 1, "[null,3]"},
        {"[\"[[[\"]", 1, "[\"[[[\"]"},
        {"{\"a\":[[[[", 2, "{\"a\":["},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(boundNesting(c.text, c.maxDepth), c.bounded);
    }
}

TEST(ParseJson, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
    // As a browser reads them. The wide cases pass the point where keys are found through an
    // index instead of a scan.
    std::string wide = "{";
    std::string wideWritten = "{";
    for (int i = 0; i < 40; ++i) {
        wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        wideWritten += "\"k" + std::to_string(i) +
                       "\":" + (i == 3 || i == 30 ? "-1" : std::to_string(i)) + ",";
    }
    // The repeats of k30 and k3 come after all forty keys, so both keep their first positions but
    // take -1.
    wide += "\"k30\":-1,\"k3\":-1}";
    // Swaps the last trailing comma for the closing brace.
    wideWritten.back() = '}';
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    };
    // A repeated key keeps its first position and takes its last value. An overflowing last value
    // is written as null. An overflowing earlier value is simply overwritten, so it leaves no
    // trace.
    const Case cases[] = {
        {"twice", R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {"three times", R"({"a":1,"a":2,"a":{"x":1}})", R"({"a":{"x":1}})"},
        {"an object replaced by a number", R"({"a":{"x":[1,2]},"b":0,"a":7})", R"({"a":7,"b":0})"},
        {"nested objects separately", R"({"a":{"k":1},"b":{"k":2,"k":3}})",
         R"({"a":{"k":1},"b":{"k":3}})"},
        {"in an array of objects", R"([{"a":1,"a":2},{"a":3}])", R"([{"a":2},{"a":3}])"},
        {"an overflowing value last", R"({"a":1,"b":2,"a":1e400})", R"({"a":null,"b":2})"},
        {"an overflowing value first", R"({"a":-1e400,"a":5})", R"({"a":5})"},
        {"empty key", R"({"":1,"":2})", R"({"":2})"},
        {"wide object", wide, wideWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto v = parseJson(c.text);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(writeJson(*v), c.written);
    }
}

TEST(ParseJson, OverflowingNumbersReadAsInfinityWhereverTheyStand) {
    struct Case {
        const char* text;
        double expected;
    };
    const Case cases[] = {
        {"1e400", HUGE_VAL},
        {"-1e400", -HUGE_VAL},
        {R"({"a":[1,{"b":1e999}]})", HUGE_VAL},
        {R"(["\"1e400",{"b":-123e456}])", -HUGE_VAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = parseJson(c.text);
        ASSERT_TRUE(v.has_value());
        // Each case's overflow sits at a different place, and the type checks choose where to
        // look. In the last case, "\"1e400" is text, so only -123e456 is a number.
        double found = 0;
        if (v->is_number()) found = v->get<double>();
        if (v->is_object()) found = (*v)["a"][1]["b"].get<double>();
        if (v->is_array()) found = (*v)[1]["b"].get<double>();
        EXPECT_EQ(found, c.expected);
    }
    // A text that looks like the marker is still a text.
    const auto text = parseJson(R"(["\u0001trellan-overflow-+",1e400])");
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE((*text)[0].is_string());
}

TEST(ParseJson, MalformedTextsGiveNothing) {
    // These texts have trailing commas, a missing colon, two top-level values, input cut off after
    // an overflow, a raw 0xFF byte or control character inside a string, and a truncated literal.
    const char* texts[] = {
        "",       "{",        "[1,]", R"({"a":1,})",     R"({"a" 1})", "1 2",
        "[1e400", "\"\xff\"", "nul",  R"({"a":1e400,})", "\"\x01\"",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseJson(text).has_value());
    }
}

TEST(ParseJson, ReadsHostileNestingWithoutExhaustingTheStack) {
    // Shapes that make the JSON library copy a deep value recursively.
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const std::string texts[] = {
        "{\"a\":{\"x\":" + deep + "},\"b\":2}",
        "{\"a\":" + deep + ",\"b\":1e999}",
        "[" + deep + ",1e999]",
    };
    for (const auto& text : texts) {
        const auto v = parseJson(text);
        ASSERT_TRUE(v.has_value());
        // Parsing succeeds, and the written value is exactly kMaxJsonNesting deep. This shows that
        // too-deep parts are capped at the limit instead of failing the parse.
        EXPECT_EQ(jsonNestingDepth(writeJson(*v)), kMaxJsonNesting);
    }
}

}  // namespace
}  // namespace trellan
