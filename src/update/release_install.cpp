/*
 * Decides how a downloaded release is installed. Package-managed and foreign folders are refused
 * before the key or signature is parsed. The release is then verified against the manifest's claim
 * and swapped in by this process. The privileged helper is run instead when the parent folder is
 * not writable or the swap is denied permission.
 */
#include "update/release_install.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "update/minisign.h"
#include "update/privileged_update.h"
#include "update/release_marker.h"
#include "update/staged_release.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

// Drops spaces, tabs, CR and LF, so the signature's base64 text reaches the helper as one unbroken
// argument.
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
    // The helper reads the archive as its standard input from procPath.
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
        // The marker check's reason is reported when it fails. If the folder now passes it, a
        // general message is given instead.
        auto why = checkReleaseMarker(plan.installDir);
        return unexpected("foreign",
                          why ? plan.installDir.string() + " was not made by a Trellan release"
                              : why.error().message);
    }
    auto key = TRY(parsePublicKey(plan.publicKey));
    auto sig = TRY(parseSignature(signature));
    auto release = TRY(verifyRelease(key, sig, archive.hash(), plan.currentVersion, claim));

    const fs::path parent = plan.installDir.parent_path();
    // Staging and the swap happen in the parent folder, so an unwritable parent goes straight to
    // the helper.
    if (plan.kind == InstallKind::NotWritable || ::access(parent.c_str(), W_OK) != 0)
        return runHelper(plan, archive, signature);
    // The folder may have changed since the program started.
    TRY(checkReleaseMarker(plan.installDir));

    auto bytes = TRY(archive.bytes());
    // Only a permission refusal falls back to the helper. Any other failure is returned.
    auto swapped = installStagedRelease(bytes, release.version, plan.installDir, plan.swap);
    // A refused move asks for administrator rights once.
    if (!swapped && swapped.error().kind == ErrorKind::PermissionDenied)
        return runHelper(plan, archive, signature);
    return swapped;
}

}  // namespace trellan::update
