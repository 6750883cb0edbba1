#include "update/extract.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

enum class Kind { Directory, File, Symlink };

struct ReaderDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

// libarchive gives no message for some failures (a gzip stream cut short in its header).
std::string libraryMessage(archive* a) {
    const char* text = archive_error_string(a);
    return text ? text : "no detail given";
}

Unexpected<Error> refuse(std::string_view entry, std::string_view why) {
    return unexpected("archive",
                      "archive entry \"" + std::string(entry) + "\" " + std::string(why));
}

// The path's components with empty and "." ones dropped; none when it is absolute or has a
// ".." component.
std::optional<std::vector<std::string>> components(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::nullopt;
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") out.emplace_back(part);
        start = end + 1;
    }
    return out;
}

std::string joinPath(const std::vector<std::string>& parts, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!out.empty()) out += '/';
        out += parts[i];
    }
    return out;
}

// What the archive has put where, so every check runs on the tree as unpacked: the folder is
// new, so it holds exactly these entries.
class Tree {
public:
    // Records `path`; fails when an earlier entry already sits there (folders may repeat) or a
    // parent is no folder (writing through a symlink or a file).
    std::optional<std::string> add(const std::vector<std::string>& path, Kind kind,
                                   std::string linkTarget = {}) {
        std::string prefix;
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            prefix += (i ? "/" : "") + path[i];
            const auto [it, inserted] = m_nodes.try_emplace(prefix, Node{Kind::Directory, {}});
            if (!inserted && it->second.kind != Kind::Directory)
                return "would be written through the " +
                       std::string(it->second.kind == Kind::Symlink ? "symlink" : "file") + " \"" +
                       prefix + "\"";
        }
        const std::string full = joinPath(path);
        const auto [it, inserted] = m_nodes.try_emplace(full, Node{kind, std::move(linkTarget)});
        if (!inserted && !(kind == Kind::Directory && it->second.kind == Kind::Directory))
            return std::string("would replace an earlier entry");
        return std::nullopt;
    }

    bool isFile(const std::string& path) const {
        const auto it = m_nodes.find(path);
        return it != m_nodes.end() && it->second.kind == Kind::File;
    }

    // Whether every symlink resolves inside the folder, following symlinks as the kernel
    // does (a ".." after a symlink climbs from the symlink's target).
    std::optional<std::string> findEscapingSymlink() const {
        for (const auto& [path, node] : m_nodes) {
            if (node.kind != Kind::Symlink) continue;
            std::vector<std::string> at = *components(path);
            at.pop_back();
            int hops = 0;
            if (!resolve(at, node.target, hops)) return path;
        }
        return std::nullopt;
    }

private:
    struct Node {
        Kind kind;
        std::string target;
    };

    // Walks `target` from the folder `at` (components below the root); false when it climbs
    // above the root, is absolute or loops.
    bool resolve(std::vector<std::string>& at, std::string_view target, int& hops) const {
        // The kernel gives up after 40 symlinks as well.
        if (target.empty() || target.front() == '/' || ++hops > 40) return false;
        std::size_t start = 0;
        while (start <= target.size()) {
            const std::size_t end = std::min(target.find('/', start), target.size());
            const std::string part(target.substr(start, end - start));
            start = end + 1;
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (at.empty()) return false;
                at.pop_back();
                continue;
            }
            at.push_back(part);
            const auto it = m_nodes.find(joinPath(at));
            if (it != m_nodes.end() && it->second.kind == Kind::Symlink) {
                at.pop_back();
                if (!resolve(at, it->second.target, hops)) return false;
            }
        }
        return true;
    }

    std::map<std::string, Node> m_nodes;
};

}  // namespace

Result<void> extractArchive(std::span<const std::uint8_t> archiveBytes, const fs::path& requested,
                            const ExtractLimits& limits) {
    std::error_code ec;
    if (!requested.is_absolute())
        return unexpected("archive", "the folder to unpack into must be an absolute path");
    fs::path normal = requested.lexically_normal();
    if (!normal.has_filename()) normal = normal.parent_path();
    // The library's symlink guard checks every component of the paths it is given, the
    // folder's own included; a parent reached through a symlink (a linked /opt or /home) is
    // the user's choice, so it is resolved first and only the archive's part is guarded.
    const fs::path parent = fs::canonical(normal.parent_path(), ec);
    if (ec)
        return unexpected("archive", "the folder to unpack into, " + requested.string() +
                                         ", has no parent folder: " + ec.message());
    const fs::path destination = parent / normal.filename();
    // Private while it fills; the finished folder is opened to all like any installation.
    if (::mkdir(destination.c_str(), 0700) != 0)
        return unexpected("archive", "could not create " + destination.string() + ": " +
                                         std::generic_category().message(errno));

    auto result = [&]() -> Result<void> {
        std::unique_ptr<archive, ReaderDeleter> reader(archive_read_new());
        std::unique_ptr<archive, WriterDeleter> writer(archive_write_disk_new());
        if (!reader || !writer) return unexpected("archive", "libarchive could not start");
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
        // Our paths are absolute (the folder plus a checked relative path) so that no process-
        // wide working folder is changed; the archive's own paths were refused above when
        // absolute or holding "..", which is what the library's two path flags check.
        archive_write_disk_set_options(
            writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                              ARCHIVE_EXTRACT_NO_OVERWRITE | ARCHIVE_EXTRACT_TIME);
        if (archive_read_open_memory(reader.get(), archiveBytes.data(), archiveBytes.size()) !=
            ARCHIVE_OK)
            return unexpected("archive", std::string("the release archive cannot be read: ") +
                                             libraryMessage(reader.get()));

        Tree tree;
        std::optional<std::string> top;
        std::uint64_t total = 0;
        std::uint64_t count = 0;
        std::uint64_t unpacked = 0;
        archive_entry* entry = nullptr;
        while (true) {
            const int r = archive_read_next_header(reader.get(), &entry);
            if (r == ARCHIVE_EOF) break;
            if (r != ARCHIVE_OK)
                return unexpected("archive", std::string("the release archive is damaged: ") +
                                                 libraryMessage(reader.get()));
            if (++count > limits.maxEntries)
                return unexpected("archive", "the release archive has more than " +
                                                 std::to_string(limits.maxEntries) + " entries");
            const char* rawName = archive_entry_pathname(entry);
            const std::string name = rawName ? rawName : "";
            auto parts = components(name);
            if (!parts) return refuse(name, "has an absolute path or a \"..\" component");
            if (parts->empty()) continue;
            if (limits.stripComponents > 0) {
                if (!top) {
                    top = (*parts)[0];
                    if (!limits.topFolder.empty() && *top != limits.topFolder)
                        return refuse(name, "lies in the top folder \"" + *top +
                                                "\", not in the release's \"" + limits.topFolder +
                                                "\"");
                }
                if (*top != (*parts)[0])
                    return refuse(name, "is outside the archive's top folder \"" + *top + "\"");
            }
            if (static_cast<int>(parts->size()) <= limits.stripComponents) continue;
            parts->erase(parts->begin(), parts->begin() + limits.stripComponents);
            const std::string relative = joinPath(*parts);

            const mode_t type = archive_entry_filetype(entry);
            const char* hardlink = archive_entry_hardlink(entry);
            std::optional<std::string> problem;
            if (hardlink) {
                auto target = components(hardlink);
                if (!target || static_cast<int>(target->size()) <= limits.stripComponents ||
                    (top && (*target)[0] != *top))
                    return refuse(name, "is a hard link out of the archive");
                target->erase(target->begin(), target->begin() + limits.stripComponents);
                const std::string targetPath = joinPath(*target);
                if (!tree.isFile(targetPath))
                    return refuse(name,
                                  "is a hard link to something other than a file unpacked "
                                  "before it");
                archive_entry_set_hardlink(entry, (destination / targetPath).c_str());
                problem = tree.add(*parts, Kind::File);
            } else if (type == AE_IFREG) {
                problem = tree.add(*parts, Kind::File);
            } else if (type == AE_IFDIR) {
                problem = tree.add(*parts, Kind::Directory);
            } else if (type == AE_IFLNK) {
                const char* target = archive_entry_symlink(entry);
                if (!target || !*target) return refuse(name, "is a symlink without a target");
                problem = tree.add(*parts, Kind::Symlink, target);
            } else {
                return refuse(name, "is a device, FIFO or socket");
            }
            if (problem) return refuse(name, *problem);

            const la_int64_t declared = archive_entry_size(entry);
            if (declared > 0 && static_cast<std::uint64_t>(declared) > limits.maxEntryBytes)
                return refuse(name,
                              "is larger than " + std::to_string(limits.maxEntryBytes) + " bytes");
            // No set-id or sticky bits, and the owner may always write (so a later update can
            // replace the folder).
            archive_entry_set_perm(
                entry, (archive_entry_perm(entry) & 0755) | (type == AE_IFDIR ? 0700 : 0600));
            archive_entry_set_pathname(entry, (destination / relative).c_str());
            if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
                return refuse(name,
                              std::string("could not be written: ") + libraryMessage(writer.get()));
            ++unpacked;
            if (hardlink || type != AE_IFREG) {
                if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
                    return refuse(
                        name, std::string("could not be written: ") + libraryMessage(writer.get()));
                continue;
            }

            std::uint64_t entryBytes = 0;
            while (true) {
                const void* block = nullptr;
                std::size_t size = 0;
                la_int64_t offset = 0;
                const int d = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (d == ARCHIVE_EOF) break;
                if (d != ARCHIVE_OK)
                    return refuse(name, std::string("is damaged: ") + libraryMessage(reader.get()));
                // Sparse files place data at offsets; the furthest byte is what lands on disk.
                const std::uint64_t reach = static_cast<std::uint64_t>(offset) + size;
                total += size;
                entryBytes = std::max(entryBytes, reach);
                if (entryBytes > limits.maxEntryBytes)
                    return refuse(
                        name, "is larger than " + std::to_string(limits.maxEntryBytes) + " bytes");
                if (total > limits.maxTotalBytes)
                    return unexpected("archive", "the release archive unpacks to more than " +
                                                     std::to_string(limits.maxTotalBytes) +
                                                     " bytes");
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    return refuse(
                        name, std::string("could not be written: ") + libraryMessage(writer.get()));
            }
            if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
                return refuse(name,
                              std::string("could not be written: ") + libraryMessage(writer.get()));
        }
        if (archive_write_close(writer.get()) != ARCHIVE_OK)
            return unexpected("archive", std::string("the unpacked files could not be finished: ") +
                                             libraryMessage(writer.get()));
        if (auto escaping = tree.findEscapingSymlink())
            return refuse(*escaping, "is a symlink that leads outside the archive");
        if (unpacked == 0)
            return unexpected("archive", "the release archive holds nothing to install");
        return {};
    }();

    if (!result) {
        fs::remove_all(destination, ec);
        return result;
    }
    fs::permissions(destination, fs::perms(0755), ec);
    return {};
}

}  // namespace trellan::update
