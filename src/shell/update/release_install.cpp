#include "shell/update/release_install.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/update/extract.h"
#include "shell/update/minisign.h"
#include "shell/update/privileged_swap.h"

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

Result<void> runHelper(const ReleaseInstall& plan, const fs::path& newDir) {
    auto command = privilegedSwapCommand(plan.helper, plan.installDir, newDir);
    if (!command) return unexpected(command.error());
    if (!plan.runPrivileged) return unexpected("install", "no way to run the privileged helper");
    if (auto r = plan.runPrivileged(*command); !r)
        return unexpected("install", "Failed to move the new app into place: " + r.error().message);
    return {};
}

}  // namespace

Result<void> installRelease(std::span<const std::uint8_t> archive, std::string_view signature,
                            const ReleaseInstall& plan) {
    if (plan.kind == InstallKind::PackageManaged)
        return unexpected("package", plan.installDir.string() +
                                         " belongs to the system's package manager; it is never "
                                         "replaced by the program itself");
    auto key = parsePublicKey(plan.publicKey);
    if (!key) return unexpected(key.error());
    auto sig = parseSignature(signature);
    if (!sig) return unexpected(sig.error());
    if (auto r = verify(*key, *sig, archive); !r) return r;

    // Beside the installation when we may write there: same file system, so the swap is two
    // renames. Otherwise a private scratch folder that the helper copies from.
    const fs::path parent = plan.installDir.parent_path();
    const bool besideWritable = ::access(parent.c_str(), W_OK) == 0;
    auto scratch = ScratchFolder::create(besideWritable ? parent : plan.scratchDir,
                                         plan.installDir.filename().string());
    if (!scratch) return unexpected(scratch.error());
    const fs::path newDir = scratch->path() / plan.installDir.filename();
    if (auto r = extractArchive(archive, newDir); !r) return r;
    if (auto r = checkInstallationLayout(newDir); !r)
        return unexpected("archive",
                          "the release archive is not an installation: " + r.error().message);

    if (plan.kind == InstallKind::NotWritable || !besideWritable) return runHelper(plan, newDir);
    auto swapped = swapInstallation(plan.installDir, newDir, plan.rename);
    // A refused move asks for administrator rights once.
    if (!swapped && swapped.error().code == "permission") return runHelper(plan, newDir);
    return swapped;
}

}  // namespace trellan::update
