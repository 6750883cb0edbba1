#include "vision/geometry_metadata.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace trellan::vision {

namespace {

enum WireType : int { kVarint = 0, kFixed64 = 1, kBytes = 2, kFixed32 = 5 };

// A cursor over one message's bytes. Every read checks the bounds; a failed read leaves
// `failed` set and returns zero values.
class WireReader {
public:
    WireReader(std::span<const std::uint8_t> bytes, std::size_t base)
        : m_bytes(bytes), m_base(base) {}
    bool atEnd() const { return m_pos >= m_bytes.size(); }
    std::size_t offset() const { return m_base + m_pos; }

    std::optional<std::uint64_t> varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_pos >= m_bytes.size()) return std::nullopt;
            const std::uint8_t b = m_bytes[m_pos++];
            value |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return value;
        }
        return std::nullopt;
    }
    std::optional<float> fixed32() {
        if (m_bytes.size() - m_pos < 4) return std::nullopt;
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(m_bytes[m_pos++]) << (8 * i);
        return std::bit_cast<float>(bits);
    }
    std::optional<WireReader> bytes() {
        const auto length = varint();
        if (!length || *length > m_bytes.size() - m_pos) return std::nullopt;
        WireReader sub(m_bytes.subspan(m_pos, *length), m_base + m_pos);
        m_pos += *length;
        return sub;
    }
    bool skip(int wireType) {
        switch (wireType) {
            case kVarint:
                return varint().has_value();
            case kFixed64:
                if (m_bytes.size() - m_pos < 8) return false;
                m_pos += 8;
                return true;
            case kBytes:
                return bytes().has_value();
            case kFixed32:
                return fixed32().has_value();
            default:
                return false;
        }
    }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_base;
    std::size_t m_pos = 0;
};

Unexpected<Error> malformed(const std::string& what, std::size_t offset) {
    return unexpected("metadata",
                      "geometry metadata: " + what + " at byte " + std::to_string(offset));
}

struct Mesh {
    std::uint64_t vertexType = 0;
    std::vector<float> vertexBuffer;
    std::vector<std::uint32_t> indices;
};

Result<Mesh> parseMesh(WireReader r) {
    Mesh mesh;
    while (!r.atEnd()) {
        const std::size_t at = r.offset();
        const auto key = r.varint();
        if (!key) return malformed("truncated mesh field key", at);
        const auto field = *key >> 3;
        const int wire = static_cast<int>(*key & 7);
        if (field == 1 && wire == kVarint) {
            const auto v = r.varint();
            if (!v) return malformed("truncated vertex type", at);
            mesh.vertexType = *v;
        } else if (field == 3 && wire == kFixed32) {
            const auto v = r.fixed32();
            if (!v) return malformed("truncated vertex value", at);
            mesh.vertexBuffer.push_back(*v);
        } else if (field == 3 && wire == kBytes) {
            auto packed = r.bytes();
            if (!packed) return malformed("truncated packed vertex buffer", at);
            while (!packed->atEnd()) {
                const auto v = packed->fixed32();
                if (!v) return malformed("packed vertex buffer is not whole floats", at);
                mesh.vertexBuffer.push_back(*v);
            }
        } else if (field == 4 && wire == kVarint) {
            const auto v = r.varint();
            if (!v) return malformed("truncated index", at);
            mesh.indices.push_back(static_cast<std::uint32_t>(*v));
        } else if (field == 4 && wire == kBytes) {
            auto packed = r.bytes();
            if (!packed) return malformed("truncated packed index buffer", at);
            while (!packed->atEnd()) {
                const auto v = packed->varint();
                if (!v) return malformed("truncated packed index", at);
                mesh.indices.push_back(static_cast<std::uint32_t>(*v));
            }
        } else if (!r.skip(wire)) {
            return malformed("unreadable mesh field " + std::to_string(field), at);
        }
    }
    return mesh;
}

struct BasisEntry {
    std::uint64_t landmarkId = 0;
    float weight = 0;
};

Result<BasisEntry> parseBasisEntry(WireReader r) {
    BasisEntry entry;
    while (!r.atEnd()) {
        const std::size_t at = r.offset();
        const auto key = r.varint();
        if (!key) return malformed("truncated basis field key", at);
        const auto field = *key >> 3;
        const int wire = static_cast<int>(*key & 7);
        if (field == 1 && wire == kVarint) {
            const auto v = r.varint();
            if (!v) return malformed("truncated landmark id", at);
            entry.landmarkId = *v;
        } else if (field == 2 && wire == kFixed32) {
            const auto v = r.fixed32();
            if (!v) return malformed("truncated weight", at);
            entry.weight = *v;
        } else if (!r.skip(wire)) {
            return malformed("unreadable basis field " + std::to_string(field), at);
        }
    }
    return entry;
}

}  // namespace

Result<GeometryMetadata> parseGeometryMetadata(std::span<const std::uint8_t> bytes) {
    WireReader r(bytes, 0);
    std::optional<Mesh> mesh;
    std::vector<BasisEntry> basis;
    GeometryMetadata out;
    while (!r.atEnd()) {
        const std::size_t at = r.offset();
        const auto key = r.varint();
        if (!key) return malformed("truncated field key", at);
        const auto field = *key >> 3;
        const int wire = static_cast<int>(*key & 7);
        if (field == 1 && wire == kBytes) {
            auto sub = r.bytes();
            if (!sub) return malformed("truncated canonical mesh", at);
            auto m = TRY(parseMesh(*sub));
            mesh = std::move(m);
        } else if (field == 2 && wire == kBytes) {
            auto sub = r.bytes();
            if (!sub) return malformed("truncated basis entry", at);
            auto e = TRY(parseBasisEntry(*sub));
            basis.push_back(e);
        } else if (field == 3 && wire == kVarint) {
            const auto v = r.varint();
            if (!v || *v > 2) return malformed("bad input source", at);
            out.inputSource = static_cast<GeometryMetadata::InputSource>(*v);
        } else if (!r.skip(wire)) {
            return malformed("unreadable field " + std::to_string(field), at);
        }
    }

    if (!mesh) return malformed("no canonical mesh", bytes.size());
    // Vertex type 0 is position + texture coordinates: five floats per vertex.
    if (mesh->vertexType != 0) return malformed("vertex type other than position + texture", 0);
    constexpr std::size_t kFloatsPerVertex = 5;
    if (mesh->vertexBuffer.empty() || mesh->vertexBuffer.size() % kFloatsPerVertex != 0) {
        return malformed("vertex buffer of " + std::to_string(mesh->vertexBuffer.size()) +
                             " floats is not whole vertices",
                         0);
    }
    const std::size_t vertices = mesh->vertexBuffer.size() / kFloatsPerVertex;
    out.canonicalVertices.resize(vertices);
    for (std::size_t i = 0; i < vertices; ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            const float v = mesh->vertexBuffer[i * kFloatsPerVertex + c];
            if (!std::isfinite(v))
                return malformed("vertex " + std::to_string(i) + " is not finite", 0);
            out.canonicalVertices[i][c] = v;
        }
    }
    for (std::uint32_t index : mesh->indices) {
        if (index >= vertices) return malformed("triangle index outside the mesh", 0);
    }
    out.triangles = std::move(mesh->indices);
    if (basis.empty()) return malformed("no procrustes landmark basis", bytes.size());
    out.landmarkWeights.assign(vertices, 0.0);
    for (const BasisEntry& e : basis) {
        if (e.landmarkId >= vertices) {
            return malformed("basis landmark " + std::to_string(e.landmarkId) +
                                 " outside the mesh of " + std::to_string(vertices) + " vertices",
                             0);
        }
        if (!(e.weight >= 0) || !std::isfinite(e.weight)) {
            return malformed("basis weight of landmark " + std::to_string(e.landmarkId) +
                                 " is negative or not finite",
                             0);
        }
        out.landmarkWeights[e.landmarkId] = e.weight;
    }
    return out;
}

Result<GeometryMetadata> loadGeometryMetadata(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return unexpected(ErrorKind::Io, "io",
                          "cannot read geometry metadata '" + file.string() + "'");
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    if (in.bad()) return unexpected(ErrorKind::Io, "io", "read error in '" + file.string() + "'");
    auto parsed = parseGeometryMetadata(bytes);
    if (!parsed) {
        Error e = parsed.error();
        e.message += " ('" + file.string() + "')";
        return unexpected(std::move(e));
    }
    return parsed;
}

}  // namespace trellan::vision
