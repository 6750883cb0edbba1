#include "base/json_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace trellan {

namespace {

using Json = nlohmann::ordered_json;

// A JSON number literal that starts at text[i]; returns its length (0 when none).
std::size_t numberLength(std::string_view text, std::size_t i) {
    std::size_t j = i;
    if (j < text.size() && text[j] == '-') ++j;
    const std::size_t digitsStart = j;
    while (j < text.size() && (text[j] >= '0' && text[j] <= '9')) ++j;
    if (j == digitsStart) return 0;
    if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && (text[j] >= '0' && text[j] <= '9')) ++j;
    }
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        ++j;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        while (j < text.size() && (text[j] >= '0' && text[j] <= '9')) ++j;
    }
    return j - i;
}

// Replaces number literals that overflow a double by marker strings, so the library parser
// accepts the text; returns whether anything was replaced.
bool markOverflows(std::string_view text, const std::string& marker, std::string& out) {
    bool replaced = false;
    bool inString = false;
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out.push_back(c);
            if (c == '\\' && i + 1 < text.size()) {
                out.push_back(text[i + 1]);
                i += 2;
                continue;
            }
            if (c == '"') inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            const std::size_t n = numberLength(text, i);
            if (n > 0) {
                const std::string literal(text.substr(i, n));
                const double v = std::strtod(literal.c_str(), nullptr);
                if (std::isinf(v)) {
                    // The marker starts with U+0001, written escaped as JSON requires.
                    out += "\"\\u0001" + marker.substr(1) + (v > 0 ? "+" : "-") + '"';
                    replaced = true;
                } else {
                    out += literal;
                }
                i += n;
                continue;
            }
        }
        out.push_back(c);
        ++i;
    }
    return replaced;
}

std::string randomMarker() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string m = std::string(1, '\x01') + "trellan-overflow-";
    for (int i = 0; i < 2; ++i) m += std::to_string(rng());
    return m;
}

bool isPlainAscii(std::string_view s) {
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '"' || c == '\\') return false;
    }
    return true;
}

void appendScalar(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::number_float:
            appendJsonNumber(out, v.get<double>());
            break;
        case Json::value_t::string:
            appendJsonString(out, v.get_ref<const std::string&>());
            break;
        case Json::value_t::discarded:
            out += "null";
            break;
        // Integers stay exact, booleans and null as themselves.
        default:
            out += v.dump();
            break;
    }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
    if (isPlainAscii(s)) {
        out.push_back('"');
        out.append(s);
        out.push_back('"');
        return;
    }
    out += Json(std::string(s)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void appendJsonNumber(std::string& out, double v) {
    // Whole numbers below 2^53 print as their digits in JavaScript; to_chars of the integer
    // gives the same text much faster than the general path.
    constexpr double kExactLimit = 9007199254740992.0;
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < kExactLimit) {
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
        out.append(buf, res.ptr);
        return;
    }
    out += formatNumber(v);
}

void appendJsonValue(std::string& out, const nlohmann::ordered_json& value) {
    struct Frame {
        const Json* container;
        Json::const_iterator next;
        bool first;
    };
    if (!value.is_structured()) {
        appendScalar(out, value);
        return;
    }
    std::vector<Frame> stack;
    out.push_back(value.is_object() ? '{' : '[');
    stack.push_back({&value, value.cbegin(), true});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.container->cend()) {
            out.push_back(top.container->is_object() ? '}' : ']');
            stack.pop_back();
            continue;
        }
        if (!top.first) out.push_back(',');
        top.first = false;
        const auto it = top.next++;
        if (top.container->is_object()) {
            appendJsonString(out, it.key());
            out.push_back(':');
        }
        const Json& child = it.value();
        if (child.is_structured()) {
            out.push_back(child.is_object() ? '{' : '[');
            // May reallocate the stack: `top` is not used after this.
            stack.push_back({&child, child.cbegin(), true});
        } else {
            appendScalar(out, child);
        }
    }
}

std::size_t jsonNestingDepth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::string boundNesting(std::string_view text, std::size_t maxDepth) {
    if (jsonNestingDepth(text) <= maxDepth) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            out.push_back(c);
            if (c == '\\' && i + 1 < text.size()) {
                out.push_back(text[++i]);
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if ((c == '[' || c == '{') && depth == maxDepth) {
            // Skip the whole too-deep value, strings included, and leave null in its place.
            std::size_t inner = 0;
            bool innerString = false;
            std::size_t j = i;
            for (; j < text.size(); ++j) {
                const char d = text[j];
                if (innerString) {
                    if (d == '\\') {
                        ++j;
                    } else if (d == '"') {
                        innerString = false;
                    }
                } else if (d == '"') {
                    innerString = true;
                } else if (d == '[' || d == '{') {
                    ++inner;
                } else if ((d == ']' || d == '}') && --inner == 0) {
                    break;
                }
            }
            if (j >= text.size()) return out;  // never closed: malformed either way
            out += "null";
            i = j;
            continue;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
        out.push_back(c);
    }
    return out;
}

namespace {

// Builds the value as the library's own reader does (for a repeated key the last value wins
// and keeps the first one's place, as in a browser), but in time linear in the text: the
// library's ordered object finds a key by scanning every member, so an object of n keys
// took n^2 steps to read.
class JsonBuilder {
public:
    using object_t = Json::object_t;
    using string_t = Json::string_t;

    explicit JsonBuilder(const std::string* overflowMarker) : m_marker(overflowMarker) {}

    Json& root() { return m_root; }
    bool overflowed() const { return m_overflowed; }

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
    bool number_float(Json::number_float_t v, const string_t&) { return put(Json(v)); }
    bool binary(Json::binary_t&) { return false; }  // never produced from text

    bool string(string_t& v) {
        if (m_marker && v.size() == m_marker->size() + 1 && v.starts_with(*m_marker)) {
            return put(Json(v.back() == '+' ? HUGE_VAL : -HUGE_VAL));
        }
        return put(Json(std::move(v)));
    }

    bool start_object(std::size_t) {
        Json* slot = put(Json(nullptr)) ? m_last : nullptr;
        m_open.push_back(Open{slot, true, {}, {}});
        return true;
    }

    bool key(string_t& k) {
        Open& o = m_open.back();
        if (auto found = o.find(k)) {
            m_slot = &o.members[*found].second;
            return true;
        }
        o.members.emplace_back(std::move(k), Json());
        o.indexLast();
        m_slot = &o.members.back().second;
        return true;
    }

    bool end_object() {
        Open o = std::move(m_open.back());
        m_open.pop_back();
        // The members are moved in once, into storage of the final size: growing the
        // library's vector of const-keyed pairs would copy every member (deeply) each time.
        Json object = Json::object();
        auto& members = static_cast<object_t::Container&>(object.get_ref<object_t&>());
        members.reserve(o.members.size());
        for (auto& [k, v] : o.members) members.emplace_back(std::move(k), std::move(v));
        *o.slot = std::move(object);
        return true;
    }

    bool start_array(std::size_t) {
        Json* slot = put(Json::array()) ? m_last : nullptr;
        m_open.push_back(Open{slot, false, {}, {}});
        return true;
    }

    bool end_array() {
        m_open.pop_back();
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        // 406: a number beyond a double's range, which the caller reads as infinity.
        m_overflowed = std::is_same_v<Exception, nlohmann::detail::out_of_range> && e.id == 406;
        return false;
    }

private:
    // An array or object being read. An object's members wait here until it closes; the
    // value being read always lives in the innermost open container, whose storage does not
    // move while one of its members is open.
    struct Open {
        Json* slot;
        bool isObject;
        std::vector<std::pair<std::string, Json>> members;
        // Key -> member index, made once an object outgrows a short scan.
        // Held by pointer so that moving an Open never throws: the open list may grow, and
        // a copied Open would leave the slots that point into it dangling.
        std::unique_ptr<std::unordered_map<std::string, std::size_t>> index;

        static constexpr std::size_t kScanLimit = 16;

        std::optional<std::size_t> find(const std::string& k) const {
            if (members.size() <= kScanLimit) {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (members[i].first == k) return i;
                }
                return std::nullopt;
            }
            const auto it = index->find(k);
            if (it == index->end()) return std::nullopt;
            return it->second;
        }

        void indexLast() {
            if (members.size() <= kScanLimit) return;
            if (!index) {
                index = std::make_unique<std::unordered_map<std::string, std::size_t>>();
                for (std::size_t i = 0; i < members.size(); ++i)
                    index->emplace(members[i].first, i);
            } else {
                index->emplace(members.back().first, members.size() - 1);
            }
        }
    };

    static_assert(std::is_nothrow_move_constructible_v<Open>);

    // Places a value where the reader stands: the root, the next array element, or the
    // member named by the last key. m_last points at it afterwards.
    bool put(Json v) {
        if (m_open.empty()) {
            m_root = std::move(v);
            m_last = &m_root;
        } else if (!m_open.back().isObject) {
            auto& array = m_open.back().slot->get_ref<Json::array_t&>();
            array.push_back(std::move(v));
            m_last = &array.back();
        } else {
            *m_slot = std::move(v);
            m_last = m_slot;
        }
        return true;
    }

    const std::string* m_marker;
    Json m_root;
    std::vector<Open> m_open;
    Json* m_slot = nullptr;
    Json* m_last = nullptr;
    bool m_overflowed = false;
};

std::optional<Json> parseWith(std::string_view text, const std::string* marker, bool* overflowed) {
    JsonBuilder builder(marker);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder);
    if (overflowed) *overflowed = builder.overflowed();
    if (!ok) return std::nullopt;
    return std::move(builder.root());
}

std::optional<nlohmann::ordered_json> parseJsonUnbounded(std::string_view text) {
    try {
        bool overflowed = false;
        if (auto v = parseWith(text, nullptr, &overflowed)) return v;
        // A number beyond a double's range: read it as infinity, as a browser would.
        if (!overflowed) return std::nullopt;
        const std::string marker = randomMarker();
        std::string marked;
        if (!markOverflows(text, marker, marked)) return std::nullopt;
        return parseWith(marked, &marker, nullptr);
    } catch (const std::exception&) {
        // Only running out of memory gets here.
        return std::nullopt;
    }
}

}  // namespace

std::optional<nlohmann::ordered_json> parseJson(std::string_view text) {
    if (jsonNestingDepth(text) <= kMaxJsonNesting) return parseJsonUnbounded(text);
    return parseJsonUnbounded(boundNesting(text, kMaxJsonNesting));
}

std::string formatNumber(double v) {
    if (!std::isfinite(v)) return "null";
    if (v == 0) return "0";
    // Shortest digits that read back exactly, then JavaScript's Number::toString layout.
    std::array<char, 64> buf{};
    auto [end, ec] =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
    if (ec != std::errc{}) return "null";
    std::string_view sci(buf.data(), static_cast<std::size_t>(end - buf.data()));
    std::string out;
    if (sci.front() == '-') {
        out.push_back('-');
        sci.remove_prefix(1);
    }
    const std::size_t ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos)) {
        if (c != '.') digits.push_back(c);
    }
    const int exponent = std::atoi(std::string(sci.substr(ePos + 1)).c_str());
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // value = 0.digits * 10^n
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<std::size_t>(n));
        out.push_back('.');
        out += digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out.push_back(n - 1 >= 0 ? '+' : '-');
        out += std::to_string(std::abs(n - 1));
    }
    return out;
}

std::string writeJson(const nlohmann::ordered_json& value) {
    std::string out;
    appendJsonValue(out, value);
    return out;
}

}  // namespace trellan
