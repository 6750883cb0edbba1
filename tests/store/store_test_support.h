#pragma once
// Helpers for the store tests: a temporary folder, scoped environment variables, files read
// and written byte for byte, and the built trellan-cli run without a shell.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace trellan::test {

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// A fresh folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "trellan-store-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Sets (or unsets, with none) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
        tzset();
    }
    ~ScopedEnv() {
        if (m_old) {
            setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
        tzset();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Runs `check` in a child process that cannot write files it does not own (dropping root, as
// the tests run as root in CI), and returns what the check reported.
inline std::string runUnprivileged(const std::function<std::string()>& check) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string report;
        if (geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) report = "cannot drop root";
        }
        if (report.empty()) report = check();
        const ssize_t n = write(fds[1], report.data(), report.size());
        _exit(n == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buf[512];
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) report.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child failed)";
    return report;
}

#ifdef TRELLAN_BINARY_DIR
struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How standard input is given to runCliReading: `path` opened with `flags` by the test (as a
// parent program hands over a file of its own), or closed.
struct StdinSource {
    std::optional<std::filesystem::path> path;  // none: standard input is closed
    int flags = O_RDONLY;
};

// Runs the built trellan-cli with `args` (no shell involved) and `stdinSource` as standard
// input.
inline CliRun runCliReading(const std::vector<std::string>& args, const StdinSource& stdinSource) {
    TempDir io;
    const auto out = io / "stdout";
    const auto err = io / "stderr";
    const std::string cli = std::string(TRELLAN_BINARY_DIR) + "/src/cli/trellan-cli";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(cli.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int fin = stdinSource.path ? open(stdinSource.path->c_str(), stdinSource.flags) : -1;
    if (stdinSource.path && fin < 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int fout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fout < 0 || ferr < 0) _exit(127);
        if (fin >= 0) {
            dup2(fin, 0);
        } else {
            close(0);
        }
        dup2(fout, 1);
        dup2(ferr, 2);
        execv(cli.c_str(), argv.data());
        _exit(127);
    }
    if (fin >= 0) close(fin);
    int status = 0;
    waitpid(pid, &status, 0);
    CliRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    return r;
}

// Runs the built trellan-cli with `args` (no shell involved) and `input` on standard input.
inline CliRun runCli(const std::vector<std::string>& args, const std::string& input = "") {
    TempDir io;
    writeFile(io / "stdin", input);
    return runCliReading(args, {io / "stdin"});
}
#endif

}  // namespace trellan::test
