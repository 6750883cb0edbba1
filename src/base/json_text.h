#pragma once
// JSON text as the stored records and the command-line tools use it: parsed and written the
// way a browser's JSON does, so stored texts stay interchangeable.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace trellan {

// Parses `text`. Numbers too large for a double become +/-infinity instead of failing the
// whole text; invalid UTF-8 and malformed JSON give none; arrays and objects nested deeper
// than kMaxJsonNesting read as null. Never throws.
std::optional<nlohmann::ordered_json> parseJson(std::string_view text);

// Writes compact JSON. Numbers use the shortest form that reads back exactly, in the
// notation of JavaScript's number-to-text rules ("1", "0.1", "1e-7", "1e+21");
// non-finite numbers become null. Invalid UTF-8 in strings is replaced.
std::string writeJson(const nlohmann::ordered_json& value);

// One number in that notation ("null" when not finite).
std::string formatNumber(double v);

// Appends `s` as a JSON string literal (invalid UTF-8 replaced, as writeJson does).
void appendJsonString(std::string& out, std::string_view s);
// Appends a number as formatNumber writes it, with a fast path for whole numbers.
void appendJsonNumber(std::string& out, double v);
// Appends `value` as writeJson writes it; an explicit stack instead of recursion, so any
// nesting a parsed text can have is written safely.
void appendJsonValue(std::string& out, const nlohmann::ordered_json& value);

// Deepest nesting a text is read with. Our records nest a few levels; the JSON library
// copies values recursively (for instance when an object's members are reallocated), so a
// hostile text nested a million levels deep would exhaust the stack.
inline constexpr std::size_t kMaxJsonNesting = 256;

// The deepest nesting of arrays and objects in `text` (brackets inside strings ignored).
std::size_t jsonNestingDepth(std::string_view text);

// `text` with every array or object nested deeper than `maxDepth` replaced by null, so that
// only the too-deep value is lost. A text whose too-deep part is never closed stays
// malformed.
std::string boundNesting(std::string_view text, std::size_t maxDepth);

}  // namespace trellan
