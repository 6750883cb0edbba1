#include "engine/baseline.h"

#include <cmath>

#include "base/json_text.h"

namespace trellan {

namespace {

using Json = nlohmann::ordered_json;

struct RequiredField {
    const char* name;
    double Baseline::*member;
};
constexpr RequiredField kRequired[] = {
    {"baseEarAngle", &Baseline::baseEarAngle},
    {"baseShoulderAngle", &Baseline::baseShoulderAngle},
    {"baseShoulderY", &Baseline::baseShoulderY},
    {"baseShoulderWidth", &Baseline::baseShoulderWidth},
    {"baseNoseToShoulderY", &Baseline::baseNoseToShoulderY},
    {"baseHeadSizeRatio", &Baseline::baseHeadSizeRatio},
    {"baseShoulderToHeadWidth", &Baseline::baseShoulderToHeadWidth},
};

struct OptionalField {
    const char* name;
    std::optional<double> Baseline::*member;
};
constexpr OptionalField kOptional[] = {
    {"baseHeadPitch", &Baseline::baseHeadPitch},
    {"baseHeadYaw", &Baseline::baseHeadYaw},
    {"baseHeadRoll", &Baseline::baseHeadRoll},
};

bool isKnownKey(const std::string& key) {
    for (const auto& f : kRequired) {
        if (key == f.name) return true;
    }
    for (const auto& f : kOptional) {
        if (key == f.name) return true;
    }
    return key == "sigma" || key == "slouchDev" || key == "baseEyeOpenEar";
}

}  // namespace

bool isValidBaseline(const Baseline& b) {
    for (const auto& f : kRequired) {
        if (!std::isfinite(b.*f.member)) return false;
    }
    return true;
}

std::optional<MetricMap> sanitizeMetricMap(const nlohmann::ordered_json& value) {
    if (!value.is_object()) return std::nullopt;
    MetricMap map;
    bool any = false;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const auto metric = metricFromKey(it.key());
        if (!metric || !it.value().is_number()) continue;
        const double v = it.value().get<double>();
        if (!std::isfinite(v)) continue;
        map[*metric] = v;
        any = true;
    }
    if (!any) return std::nullopt;
    return map;
}

nlohmann::ordered_json metricMapToJson(const MetricMap& map) {
    Json out = Json::object();
    for (Metric m : kMetrics) {
        if (map[m]) out[std::string(metricKey(m))] = *map[m];
    }
    return out;
}

nlohmann::ordered_json baselineToJson(const Baseline& b) {
    Json out = Json::object();
    for (const auto& f : kRequired) out[f.name] = b.*f.member;
    for (const auto& f : kOptional) {
        if (b.*f.member) out[f.name] = *(b.*f.member);
    }
    if (b.sigma) out["sigma"] = metricMapToJson(*b.sigma);
    if (b.slouchDev) out["slouchDev"] = metricMapToJson(*b.slouchDev);
    if (b.baseEyeOpenEar) out["baseEyeOpenEar"] = *b.baseEyeOpenEar;
    if (b.extra.is_object()) {
        for (auto it = b.extra.begin(); it != b.extra.end(); ++it) {
            if (!out.contains(it.key())) out[it.key()] = it.value();
        }
    }
    return out;
}

std::optional<Baseline> baselineFromJson(const nlohmann::ordered_json& value) {
    if (!value.is_object()) return std::nullopt;
    Baseline b;
    for (const auto& f : kRequired) {
        const auto it = value.find(f.name);
        if (it == value.end() || !it->is_number()) return std::nullopt;
        b.*f.member = it->get<double>();
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        if (!isKnownKey(key)) {
            b.extra[key] = it.value();
            continue;
        }
        if (key == "sigma") {
            b.sigma = sanitizeMetricMap(it.value());
        } else if (key == "slouchDev") {
            b.slouchDev = sanitizeMetricMap(it.value());
        } else if (key == "baseEyeOpenEar") {
            if (it.value().is_number()) {
                b.baseEyeOpenEar = it.value().get<double>();
            } else {
                b.extra[key] = it.value();
            }
        } else {
            for (const auto& f : kOptional) {
                if (key != f.name) continue;
                if (it.value().is_number()) {
                    b.*f.member = it.value().get<double>();
                } else {
                    b.extra[key] = it.value();
                }
            }
        }
    }
    return b;
}

std::optional<Baseline> readStoredBaseline(const std::optional<std::string>& currentText,
                                           const std::optional<std::string>& olderText) {
    if (currentText) {
        const auto parsed = parseJson(*currentText);
        if (!parsed) return std::nullopt;
        const Json* candidate = &*parsed;
        if (parsed->is_array()) {
            if (parsed->empty()) return std::nullopt;
            candidate = &(*parsed)[0];
        }
        auto b = baselineFromJson(*candidate);
        if (!b || !isValidBaseline(*b)) return std::nullopt;
        return b;
    }
    if (!olderText) return std::nullopt;
    const auto parsed = parseJson(*olderText);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto b = baselineFromJson(*parsed);
    if (!b || !isValidBaseline(*b)) return std::nullopt;
    return b;
}

std::string storedBaselineText(const Baseline& b) {
    return writeJson(Json::array({baselineToJson(b)}));
}

}  // namespace trellan
