/*
 * Unpacks a verified archive into a fresh staging folder beside the installation, checks the
 * result, and passes it to swapInstallation. StagingFolder owns that folder and deletes it on
 * every return, whether the step succeeded or failed.
 */
#include "update/staged_release.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "update/extract.h"
#include "update/privileged_update.h"
#include "update/release_binding.h"
#include "update/release_marker.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

// A fresh private folder beside the installation (".NAME.update-XXXXXX", which a crash may
// leave for sweepUpdateLeftovers), removed when this leaves scope.
class StagingFolder {
public:
    static Result<StagingFolder> create(const fs::path& installDir) {
        std::string name = ".";
        name += installDir.filename().string();
        name += ".update-XXXXXX";
        std::string pattern = (installDir.parent_path() / name).string();
        // mkdtemp replaces XXXXXX in place and creates the folder with mode 0700.
        if (!::mkdtemp(pattern.data()))
            return unexpected("install", "cannot create a staging folder beside " +
                                             installDir.string() + ": " + std::strerror(errno));
        return StagingFolder(pattern);
    }
    // The source's path is cleared, so only one destructor deletes the folder.
    StagingFolder(StagingFolder&& other) noexcept : m_path(std::move(other.m_path)) {
        other.m_path.clear();
    }
    StagingFolder& operator=(StagingFolder&&) = delete;
    // Errors from removal are ignored, because a destructor cannot report them.
    ~StagingFolder() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    explicit StagingFolder(fs::path p) : m_path(std::move(p)) {}
    fs::path m_path;
};

}  // namespace

Result<void> installStagedRelease(std::span<const std::uint8_t> archive, std::string_view version,
                                  const fs::path& installDir, const SwapOperations& ops) {
    // Beside the installation: same file system, so the swap is one exchange.
    auto staging = TRY(StagingFolder::create(installDir));
    // For /opt/trellan this is /opt/.trellan.update-XXXXXX/trellan, with the suffix filled in by
    // mkdtemp.
    const fs::path newDir = staging.path() / installDir.filename();
    ExtractLimits limits;
    // extractArchive is given the expected top folder, which is "trellan-0.7.0" for version 0.7.0.
    limits.topFolder = releaseFolderName(version);
    if (auto r = extractArchive(archive, newDir, limits); !r) return r;
    // Layout and marker failures are re-issued as "archive", because the unpacked download is what
    // failed them.
    if (auto r = checkInstallationLayout(newDir); !r)
        return unexpected("archive",
                          "the release archive is not an installation: " + r.error().message);
    if (auto r = checkReleaseMarker(newDir); !r)
        return unexpected("archive",
                          "the release archive is not a complete release: " + r.error().message);
    // The staging folder is removed when this returns, whatever the swap leaves in it.
    return swapInstallation(installDir, newDir, ops);
}

}  // namespace trellan::update
