#include "store/window_geometry_record.h"

#include "base/json_text.h"

namespace trellan {

namespace {

// Far beyond any desktop; anything larger is a damaged record, not a window.
constexpr long long kMaxCoordinate = 100'000;

std::optional<int> field(const nlohmann::ordered_json& j, const char* name, long long min) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    const long long v = it->get<long long>();
    if (v < min || v > kMaxCoordinate) return std::nullopt;
    return static_cast<int>(v);
}

bool valid(const SavedWindowGeometry& g) {
    const auto inRange = [](std::optional<int> v, long long min) {
        return v && *v >= min && *v <= kMaxCoordinate;
    };
    if (g.x.has_value() != g.y.has_value()) return false;
    if (g.x && (!inRange(g.x, -kMaxCoordinate) || !inRange(g.y, -kMaxCoordinate))) return false;
    return inRange(g.width, 1) && inRange(g.height, 1);
}

}  // namespace

std::optional<SavedWindowGeometry> readStoredWindowGeometry(
    const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const auto j = parseJson(*text);
    if (!j || !j->is_object()) return std::nullopt;
    SavedWindowGeometry g;
    const auto width = field(*j, "width", 1);
    const auto height = field(*j, "height", 1);
    if (!width || !height) return std::nullopt;
    g.width = *width;
    g.height = *height;
    // A place needs both coordinates; one alone is dropped, the size still counts.
    const auto x = field(*j, "x", -kMaxCoordinate);
    const auto y = field(*j, "y", -kMaxCoordinate);
    if (x && y) {
        g.x = x;
        g.y = y;
    }
    return g;
}

std::optional<SavedWindowGeometry> loadWindowGeometry(KeyValueStore& store) {
    return readStoredWindowGeometry(store.get(kWindowGeometryKey));
}

bool saveWindowGeometry(KeyValueStore& store, const SavedWindowGeometry& g) {
    if (!valid(g)) return false;
    nlohmann::ordered_json j;
    j["width"] = g.width;
    j["height"] = g.height;
    if (g.x) {
        j["x"] = *g.x;
        j["y"] = *g.y;
    }
    return store.set(kWindowGeometryKey, writeJson(j));
}

}  // namespace trellan
