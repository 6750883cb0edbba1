#include "update/release_install.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "update/extract.h"
#include "update/minisign.h"
#include "update/privileged_update.h"
#include "update/release_marker.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

// A fresh private folder in `parent`, removed when this leaves scope.
class ScratchFolder {
public:
    static Result<ScratchFolder> create(const fs::path& parent, const std::string& stem) {
        std::string name = ".";
        name += stem;
        name += ".update-XXXXXX";
        std::string pattern = (parent / name).string();
        if (!::mkdtemp(pattern.data()))
            return unexpected("install", "cannot create a folder in " + parent.string() + ": " +
                                             std::strerror(errno));
        return ScratchFolder(pattern);
    }
    ScratchFolder(ScratchFolder&& other) noexcept : m_path(std::move(other.m_path)) {
        other.m_path.clear();
    }
    ScratchFolder& operator=(ScratchFolder&&) = delete;
    ~ScratchFolder() {
        std::error_code ec;
        if (!m_path.empty()) fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }

private:
    explicit ScratchFolder(fs::path p) : m_path(std::move(p)) {}
    fs::path m_path;
};

std::string withoutSpace(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
    return out;
}

Result<void> runHelper(const ReleaseInstall& plan, ArchiveFile& archive,
                       std::string_view signature) {
    auto command = TRY(privilegedUpdateCommand(plan.pkexec, plan.helper, withoutSpace(signature)));
    if (!plan.runPrivileged) return unexpected("install", "no way to run the privileged helper");
    if (auto r = plan.runPrivileged(command, archive.procPath()); !r)
        return unexpected("install", "Failed to move the new app into place: " + r.error().message);
    return {};
}

}  // namespace

Result<void> installRelease(ArchiveFile& archive, std::string_view signature,
                            const ReleaseClaim& claim, const ReleaseInstall& plan) {
    if (plan.kind == InstallKind::PackageManaged)
        return unexpected("package", plan.installDir.string() +
                                         " belongs to the system's package manager; it is never "
                                         "replaced by the program itself");
    if (plan.kind == InstallKind::Foreign) {
        auto why = checkReleaseMarker(plan.installDir);
        return unexpected("foreign",
                          why ? plan.installDir.string() + " was not made by a Trellan release"
                              : why.error().message);
    }
    auto key = TRY(parsePublicKey(plan.publicKey));
    auto sig = TRY(parseSignature(signature));
    auto release = TRY(verifyRelease(key, sig, archive.hash(), plan.currentVersion, claim));

    const fs::path parent = plan.installDir.parent_path();
    if (plan.kind == InstallKind::NotWritable || ::access(parent.c_str(), W_OK) != 0)
        return runHelper(plan, archive, signature);
    // The folder may have changed since the program started.
    TRY(checkReleaseMarker(plan.installDir));

    auto bytes = TRY(archive.bytes());
    // Beside the installation: same file system, so the swap is one exchange.
    auto scratch = TRY(ScratchFolder::create(parent, plan.installDir.filename().string()));
    const fs::path newDir = scratch.path() / plan.installDir.filename();
    ExtractLimits limits;
    limits.topFolder = releaseFolderName(release.version);
    if (auto r = extractArchive(bytes, newDir, limits); !r) return r;
    if (auto r = checkInstallationLayout(newDir); !r)
        return unexpected("archive",
                          "the release archive is not an installation: " + r.error().message);
    if (auto r = checkReleaseMarker(newDir); !r)
        return unexpected("archive",
                          "the release archive is not a complete release: " + r.error().message);

    auto swapped = swapInstallation(plan.installDir, newDir, plan.swap);
    // A refused move asks for administrator rights once.
    if (!swapped && swapped.error().code == "permission")
        return runHelper(plan, archive, signature);
    return swapped;
}

}  // namespace trellan::update
