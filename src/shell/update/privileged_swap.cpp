#include "shell/update/privileged_swap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace trellan::update {
namespace {

namespace fs = std::filesystem;

Unexpected<Error> refuse(const std::string& message) {
    return unexpected("refused", message);
}

std::string errnoText() {
    return std::strerror(errno);
}

// Closes a descriptor when it leaves scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Normal: absolute, no "." or ".." component, no empty component, no trailing slash.
bool isNormalAbsolute(const fs::path& p) {
    if (!p.is_absolute()) return false;
    const std::string s = p.string();
    if (s.size() > 1 && s.back() == '/') return false;
    if (s.find("//") != std::string::npos) return false;
    for (const auto& part : p.relative_path()) {
        if (part == "." || part == "..") return false;
    }
    return true;
}

Result<void> checkNoLinks(const fs::path& p) {
    fs::path walked = "/";
    for (const auto& part : p.relative_path()) {
        walked /= part;
        std::error_code ec;
        const auto st = fs::symlink_status(walked, ec);
        if (ec || !fs::exists(st))
            return refuse(walked.string() + " cannot be read: " +
                          (ec ? ec.message() : std::string("it does not exist")));
        if (fs::is_symlink(st)) return refuse(walked.string() + " is a symbolic link");
    }
    return {};
}

bool isInside(const fs::path& p, const fs::path& folder) {
    const std::string a = p.string();
    const std::string b = folder.string();
    return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/');
}

struct CopyState {
    const CopyLimits& limits;
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};

Result<void> copyFile(int srcDir, int dstDir, const char* name, mode_t mode, CopyState& state,
                      const std::string& shown) {
    // O_NOFOLLOW and the fstat below close the race where the caller swaps the checked file
    // for a link to something only the administrator may read.
    Fd in(::openat(srcDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0) return refuse("cannot open " + shown + ": " + errnoText());
    struct stat st {};
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return refuse(shown + " is no longer a regular file");
    Fd out(::openat(dstDir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.get() < 0) return refuse("cannot create the copy of " + shown + ": " + errnoText());
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return refuse("cannot read " + shown + ": " + errnoText());
        }
        if (n == 0) break;
        state.bytes += static_cast<std::uint64_t>(n);
        if (state.bytes > state.limits.maxTotalBytes)
            return refuse("the new folder holds more than " +
                          std::to_string(state.limits.maxTotalBytes) + " bytes");
        for (ssize_t written = 0; written < n;) {
            const ssize_t w =
                ::write(out.get(), buffer + written, static_cast<size_t>(n - written));
            if (w < 0) {
                if (errno == EINTR) continue;
                return refuse("cannot write the copy of " + shown + ": " + errnoText());
            }
            written += w;
        }
    }
    // The umask may have narrowed the mode given to openat.
    if (::fchmod(out.get(), mode) != 0)
        return refuse("cannot set the mode of the copy of " + shown + ": " + errnoText());
    return {};
}

// `srcDir` and `dstDir` are open folders; the walk goes by descriptor so that no path is
// resolved twice.
Result<void> copyFolder(int srcDir, int dstDir, CopyState& state, const std::string& shown) {
    const int listFd = ::dup(srcDir);
    if (listFd < 0) return refuse("cannot list " + shown + ": " + errnoText());
    DIR* list = ::fdopendir(listFd);
    if (!list) {
        ::close(listFd);
        return refuse("cannot list " + shown + ": " + errnoText());
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* e = ::readdir(list)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const bool listFailed = errno != 0;
    ::closedir(list);
    if (listFailed) return refuse("cannot list " + shown + ": " + errnoText());

    for (const auto& name : names) {
        const std::string entry = shown + "/" + name;
        if (++state.entries > state.limits.maxEntries)
            return refuse("the new folder holds more than " +
                          std::to_string(state.limits.maxEntries) + " entries");
        struct stat st {};
        if (::fstatat(srcDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return refuse("cannot read " + entry + ": " + errnoText());
        // Set-id bits and write access for others never come from an unprivileged folder.
        const mode_t mode = st.st_mode & 0755;
        if (S_ISDIR(st.st_mode)) {
            Fd sub(::openat(srcDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.get() < 0) return refuse("cannot open " + entry + ": " + errnoText());
            if (::mkdirat(dstDir, name.c_str(), 0700) != 0)
                return refuse("cannot create the copy of " + entry + ": " + errnoText());
            Fd subOut(
                ::openat(dstDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (subOut.get() < 0) return refuse("cannot open the copy of " + entry);
            if (auto r = copyFolder(sub.get(), subOut.get(), state, entry); !r) return r;
            if (::fchmod(subOut.get(), mode) != 0)
                return refuse("cannot set the mode of the copy of " + entry + ": " + errnoText());
        } else if (S_ISREG(st.st_mode)) {
            if (auto r = copyFile(srcDir, dstDir, name.c_str(), mode, state, entry); !r) return r;
        } else if (S_ISLNK(st.st_mode)) {
            std::vector<char> target(static_cast<std::size_t>(st.st_size) + 2);
            const ssize_t n = ::readlinkat(srcDir, name.c_str(), target.data(), target.size());
            if (n < 0 || static_cast<std::size_t>(n) >= target.size())
                return refuse("cannot read the link " + entry);
            target[static_cast<std::size_t>(n)] = '\0';
            // A link is copied as a link: the helper never reads through it.
            if (::symlinkat(target.data(), dstDir, name.c_str()) != 0)
                return refuse("cannot create the copy of " + entry + ": " + errnoText());
        } else {
            return refuse(entry + " is neither a folder, a regular file nor a link");
        }
    }
    return {};
}

}  // namespace

Result<SwapRequest> parseSwapArguments(std::span<const std::string_view> args) {
    SwapRequest request;
    bool haveInstall = false;
    bool haveNew = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view option = args[i];
        bool* seen = option == "--install-dir" ? &haveInstall
                     : option == "--new-dir"   ? &haveNew
                                               : nullptr;
        if (!seen) return unexpected("usage", "unknown argument \"" + std::string(option) + "\"");
        if (*seen) return unexpected("usage", std::string(option) + " is given twice");
        if (i + 1 >= args.size())
            return unexpected("usage", std::string(option) + " needs a value");
        *seen = true;
        (option == "--install-dir" ? request.installDir : request.newDir) = fs::path(args[++i]);
    }
    if (!haveInstall) return unexpected("usage", "--install-dir is missing");
    if (!haveNew) return unexpected("usage", "--new-dir is missing");
    return request;
}

Result<void> checkInstallationLayout(const fs::path& dir) {
    for (const char* program : {"bin/trellan", "bin/trellan-cli"}) {
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(dir / program, ec))) return {};
    }
    return unexpected("install", dir.string() +
                                     " does not look like a Trellan installation: it has no "
                                     "bin/trellan or bin/trellan-cli");
}

Result<void> validateSwapRequest(const SwapRequest& request, const fs::path& dpkgInfoDir) {
    for (const fs::path* p : {&request.installDir, &request.newDir}) {
        if (!isNormalAbsolute(*p) || *p == "/")
            return refuse(p->string() + " must be an absolute path without . or .. components");
        if (auto r = checkNoLinks(*p); !r) return r;
        std::error_code ec;
        if (!fs::is_directory(fs::symlink_status(*p, ec)))
            return refuse(p->string() + " is not a folder");
        if (auto r = checkInstallationLayout(*p); !r) return refuse(r.error().message);
    }
    if (isInside(request.newDir, request.installDir) ||
        isInside(request.installDir, request.newDir))
        return refuse(request.newDir.string() + " and " + request.installDir.string() +
                      " must not lie inside each other");
    if (classifyInstallation(request.installDir, dpkgInfoDir) == InstallKind::PackageManaged)
        return refuse(request.installDir.string() +
                      " belongs to the system's package manager and is never replaced");
    return {};
}

Result<void> copyTreeSafely(const fs::path& from, const fs::path& to, const CopyLimits& limits) {
    Fd src(::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (src.get() < 0) return refuse("cannot open " + from.string() + ": " + errnoText());
    if (::mkdir(to.c_str(), 0700) != 0)
        return refuse("cannot create " + to.string() + ": " + errnoText());
    Fd dst(::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    CopyState state{limits};
    Result<void> r = dst.get() < 0 ? refuse("cannot open " + to.string())
                                   : copyFolder(src.get(), dst.get(), state, from.string());
    if (r && ::fchmod(dst.get(), 0755) != 0)
        r = refuse("cannot set the mode of " + to.string() + ": " + errnoText());
    if (!r) {
        std::error_code ec;
        fs::remove_all(to, ec);
    }
    return r;
}

Result<void> runPrivilegedSwap(const SwapRequest& request, const fs::path& dpkgInfoDir,
                               const RenameFunction& rename) {
    if (auto r = validateSwapRequest(request, dpkgInfoDir); !r) return r;
    // A fresh name beside the installation; mkdtemp makes it unguessable and ours.
    // Appended piece by piece: GCC 12 warns wrongly about "." + std::string.
    std::string name = ".";
    name += request.installDir.filename().string();
    name += ".staged-XXXXXX";
    std::string pattern = (request.installDir.parent_path() / name).string();
    if (!::mkdtemp(pattern.data()))
        return unexpected("install", "cannot create a folder beside " +
                                         request.installDir.string() + ": " + errnoText());
    const fs::path holder = pattern;
    const fs::path staged = holder / request.installDir.filename();
    auto result = copyTreeSafely(request.newDir, staged);
    if (result) result = checkInstallationLayout(staged);
    if (result) result = swapInstallation(request.installDir, staged, rename);
    std::error_code ec;
    fs::remove_all(holder, ec);
    return result;
}

}  // namespace trellan::update
