/*
 * Checks an update request in the root helper and then performs it. helperInstallation takes the
 * installation folder from the helper's own executable path. checkRootOwnedPath walks that folder
 * from "/" one directory descriptor at a time, and checkInstallationLayout and the release marker
 * confirm what lies there. runPrivilegedUpdate runs every check before it reads the archive. It
 * then sweeps leftovers, copies and hashes the archive, verifies the signature and hands the same
 * bytes to installStagedRelease. Fd owns the one descriptor the walk holds.
 */
#include "update/privileged_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "update/archive_file.h"
#include "update/release_binding.h"
#include "update/release_marker.h"
#include "update/staged_release.h"

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

// Every refusal carries the code "refused", so a caller can tell a declined request from a step
// that failed.
Unexpected<Error> refuse(const std::string& message) {
    return unexpected("refused", message);
}

std::string errnoText() {
    return std::strerror(errno);
}

// Holds one descriptor (-1 for none) and closes it on reset or destruction. Copying is deleted, so
// each descriptor is closed exactly once.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(-1); }
    int get() const { return m_fd; }
    // Closes the held descriptor before taking the new one, so the path walk keeps at most one
    // folder open.
    void reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Only the group and other write bits are refused. The owner may write, since the owner must be
// root.
Result<void> checkFolderStat(const struct stat& st, const std::string& shown) {
    if (!S_ISDIR(st.st_mode)) return refuse(shown + " is not a folder");
    if (st.st_uid != 0) return refuse(shown + " is not owned by root");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return refuse(shown + " may be written by users other than root");
    return {};
}

}  // namespace

Result<void> checkInstallationLayout(const fs::path& dir) {
    // Either program is enough. symlink_status means a link named bin/trellan does not count, and
    // an error yields a status that is not a regular file.
    for (const char* program : {"bin/trellan", "bin/trellan-cli"}) {
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(dir / program, ec))) return {};
    }
    return unexpected("install", dir.string() +
                                     " does not look like a Trellan installation: it has no "
                                     "bin/trellan or bin/trellan-cli");
}

Result<fs::path> helperInstallation(const fs::path& exe) {
    // The normalisation is purely textual. For example,
    // /opt/trellan/lib/trellan/trellan-update-helper climbs through lib/trellan and lib to return
    // /opt/trellan.
    const fs::path normal = exe.lexically_normal();
    if (!normal.is_absolute() || normal.filename() != "trellan-update-helper")
        return refuse("the helper runs as " + exe.string() + ", not from an installation");
    const fs::path libTrellan = normal.parent_path();
    const fs::path lib = libTrellan.parent_path();
    const fs::path dir = lib.parent_path();
    // The root check refuses an installation at "/" itself, which
    // /lib/trellan/trellan-update-helper would otherwise give.
    if (libTrellan.filename() != "trellan" || lib.filename() != "lib" || dir == dir.root_path())
        return refuse("the helper runs as " + exe.string() + ", not from " +
                      std::string(kHelperPath) + " of an installation");
    return dir;
}

Result<void> checkRootOwnedPath(const fs::path& dir) {
    const fs::path normal = dir.lexically_normal();
    // Requiring the path to equal its normal form refuses text such as /opt/./trellan or
    // /opt/x/../trellan instead of resolving it.
    if (!normal.is_absolute() || normal != dir)
        return refuse(dir.string() + " is not an absolute path without . or .. components");
    // O_PATH opens each folder only to look up the next one. Every later component is found inside
    // a folder already checked, not by resolving the whole path text again.
    Fd at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (at.get() < 0) return refuse("cannot open /: " + errnoText());
    struct stat st {};
    if (::fstat(at.get(), &st) != 0) return refuse("cannot read /: " + errnoText());
    if (auto r = checkFolderStat(st, "/"); !r) return r;
    fs::path walked = "/";
    // For /opt/trellan this visits "opt" then "trellan". Empty elements, as a trailing separator
    // produces, are skipped.
    for (const auto& part : normal.relative_path()) {
        if (part.empty()) continue;
        walked /= part;
        const int next =
            ::openat(at.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return refuse(walked.string() + (errno == ELOOP || errno == ENOTDIR
                                                 ? " is not a folder (a link or a file)"
                                                 : " cannot be opened: " + errnoText()));
        at.reset(next);
        if (::fstat(at.get(), &st) != 0)
            return refuse("cannot read " + walked.string() + ": " + errnoText());
        if (auto r = checkFolderStat(st, walked.string()); !r) return r;
    }
    return {};
}

Result<void> runPrivilegedUpdate(int archiveFd, std::string_view signature,
                                 const PrivilegedUpdate& setup) {
    const fs::path& installDir = setup.installDir;
    // The path check comes first, so the checks that follow read through folders only root can
    // change.
    if (auto r = checkRootOwnedPath(installDir); !r) return r;
    // A layout failure (code "install") is re-issued as "refused" and keeps its message.
    if (auto r = checkInstallationLayout(installDir); !r) return refuse(r.error().message);
    const InstallKind kind = classifyInstallation(installDir, setup.dpkgInfoDir);
    // Only package-managed folders are refused here. Other kinds, such as a folder the caller
    // cannot write, are what the helper exists for.
    if (kind == InstallKind::PackageManaged)
        return refuse(installDir.string() +
                      " belongs to the system's package manager and is never replaced");
    if (auto r = checkReleaseMarker(installDir); !r) return refuse(r.error().message);
    // The sweep runs only after every check has passed, so a refused request removes nothing.
    sweepUpdateLeftovers(installDir);

    auto key = TRY(parsePublicKey(setup.publicKey));
    auto sig = TRY(parseSignature(signature));
    // The bytes verified are the bytes unpacked: the archive is copied into a file only root
    // can reach before it is hashed.
    auto archive =
        TRY(ArchiveFile::readAll(archiveFd, installDir.parent_path(), setup.maxArchiveBytes));
    // No manifest claim reaches the helper, so only the signed version, the signed file name and
    // the newer-than check bind the release.
    auto release = TRY(verifyRelease(key, sig, archive.hash(), setup.currentVersion, std::nullopt));
    // The bytes unpacked come from the same copy whose hash was verified.
    auto bytes = TRY(archive.bytes());

    return installStagedRelease(bytes, release.version, installDir, setup.swap);
}

}  // namespace trellan::update
