// `make release` end to end: scripts/release over this build with a throw-away key. The
// manifest reads as the updater reads it, the signature verifies with the updater's own check,
// and the unpacked folder runs on the libraries and Qt plugins it carries.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "update/manifest.h"
#include "update/minisign.h"
#include "update/release_binding.h"
#include "update/release_marker.h"

namespace {

namespace fs = std::filesystem;
using namespace trellan::update;

struct CommandRun {
    int status = -1;
    std::string out;
};

// Runs a shell command line, stdout and stderr together.
CommandRun run(const std::string& command) {
    CommandRun r;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        r.out.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string quoted(const fs::path& p) {
    std::string q(1, '\'');
    q += p.string();
    q += '\'';
    return q;
}

TEST(Release, IsSignedDescribedAndSelfContained) {
    for (const char* tool : {"minisign", "patchelf", "jq", "qtpaths6"}) {
        if (run(std::string("command -v ") + tool).status != 0)
            GTEST_SKIP() << tool << " is missing: run scripts/bootstrap";
    }
    const std::string version = TRELLAN_VERSION;
    const fs::path dir =
        fs::temp_directory_path() / ("trellan-release-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const CommandRun keygen =
        run("minisign -G -W -p " + quoted(dir / "key.pub") + " -s " + quoted(dir / "key.sec"));
    ASSERT_EQ(keygen.status, 0) << keygen.out;

    const std::string script = quoted(fs::path(TRELLAN_SOURCE_DIR) / "scripts/release") +
                               " --build " + quoted(TRELLAN_BINARY_DIR) + " --key " +
                               quoted(dir / "key.sec") + " --out " + quoted(dir / "out");
    // This build honours the update overrides: it is released only when a test says so, and
    // never to a plain-http address.
    const CommandRun refused = run(script + " --base-url https://downloads.example/trellan");
    EXPECT_EQ(refused.status, 2) << refused.out;
    EXPECT_NE(refused.out.find("TRELLAN_UPDATE_OVERRIDES"), std::string::npos) << refused.out;
    const CommandRun plain =
        run(script + " --test-build --base-url http://downloads.example/trellan");
    EXPECT_EQ(plain.status, 2) << plain.out;
    EXPECT_NE(plain.out.find("https://"), std::string::npos) << plain.out;
    EXPECT_FALSE(fs::exists(dir / "out/latest.json")) << "a refused release wrote a manifest";

    const CommandRun release = run(script +
                                   " --test-build --base-url https://downloads.example/trellan"
                                   " --notes 'Fixes.'");
    ASSERT_EQ(release.status, 0) << release.out;
    const std::string archive = "trellan-" + version + "-linux-x86_64.tar.gz";

    // The manifest, as the updater reads it.
    auto manifest = parseManifest(readText(dir / "out/latest.json"));
    ASSERT_TRUE(manifest) << manifest.error().message;
    EXPECT_EQ(manifest->version, version);
    EXPECT_EQ(manifest->notes, "Fixes.");
    ASSERT_TRUE(manifest->pubDate);
    EXPECT_TRUE(std::regex_match(*manifest->pubDate,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
        << *manifest->pubDate;
    auto entry = selectTarget(*manifest);
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(entry->url, "https://downloads.example/trellan/" + archive);

    // The signature, as the updater checks it: prehashed, naming the file and the version.
    auto key = parsePublicKeyFile(readText(dir / "key.pub"));
    ASSERT_TRUE(key) << key.error().message;
    auto signature = parseSignature(entry->signature);
    ASSERT_TRUE(signature) << signature.error().message;
    EXPECT_EQ(signature->algorithm, SignatureAlgorithm::Prehashed);
    EXPECT_NE(signature->trustedComment.find(archive), std::string::npos);
    EXPECT_NE(signature->trustedComment.find("version:" + version), std::string::npos);
    const std::string tarball = readText(dir / "out" / archive);
    std::vector<std::uint8_t> bytes(tarball.begin(), tarball.end());
    auto verified = verify(*key, *signature, bytes);
    EXPECT_TRUE(verified) << verified.error().message;
    // ... and binds it to the manifest: the version and archive it offers, newer than older
    // programs.
    Blake2b512 hash;
    hash.update(bytes);
    const auto digest = hash.finish();
    auto bound = verifyRelease(*key, *signature, digest, "0.0.1",
                               ReleaseClaim{manifest->version, entry->url});
    ASSERT_TRUE(bound) << bound.error().message;
    EXPECT_EQ(bound->version, version);
    EXPECT_EQ(bound->fileName, archive);
    bytes[bytes.size() / 2] ^= 1;
    EXPECT_FALSE(verify(*key, *signature, bytes)) << "a changed archive must not verify";

    // Unpacked elsewhere, it runs on what it carries, and carries the list an update checks
    // before it replaces the folder.
    fs::create_directories(dir / "unpacked");
    const CommandRun untar =
        run("tar -xzf " + quoted(dir / "out" / archive) + " -C " + quoted(dir / "unpacked"));
    ASSERT_EQ(untar.status, 0) << untar.out;
    const fs::path root = dir / "unpacked" / ("trellan-" + version);
    auto marked = checkReleaseMarker(root);
    EXPECT_TRUE(marked) << marked.error().message;
    const std::string clean = "cd " + quoted(dir) + " && env LD_LIBRARY_PATH= TRELLAN_MODEL_DIR= ";
    const CommandRun cli = run(clean + quoted(root / "bin/trellan-cli") + " --version");
    EXPECT_EQ(cli.status, 0) << cli.out;
    EXPECT_EQ(cli.out, "trellan-cli " + version + "\n");
    const CommandRun app = run(clean + quoted(root / "bin/trellan") + " --version");
    EXPECT_EQ(app.status, 0) << app.out;
    EXPECT_EQ(app.out, "Trellan " + version + "\n");
    // --version answers before Qt starts; --help comes after Qt has loaded its platform.
    const CommandRun gui = run(clean + "QT_QPA_PLATFORM=offscreen QT_DEBUG_PLUGINS=1 " +
                               quoted(root / "bin/trellan") + " --help");
    EXPECT_EQ(gui.status, 0) << gui.out;
    EXPECT_NE(gui.out.find("--camera"), std::string::npos) << gui.out;
    EXPECT_NE(gui.out.find((root / "plugins/platforms/libqoffscreen.so").string()),
              std::string::npos)
        << "the platform plugin must come from the folder (qt.conf):\n"
        << gui.out;

    // Qt and the other carried libraries resolve inside the folder, and nothing is missing.
    for (const char* program : {"bin/trellan", "bin/trellan-cli"}) {
        SCOPED_TRACE(program);
        const CommandRun ldd = run("env LD_LIBRARY_PATH= ldd " + quoted(root / program));
        ASSERT_EQ(ldd.status, 0) << ldd.out;
        EXPECT_EQ(ldd.out.find("not found"), std::string::npos) << ldd.out;
        const std::string inside = " => " + root.string() + "/";
        const std::string qt = "libQt6Core.so.6" + inside;
        if (std::string(program) == "bin/trellan") {
            EXPECT_NE(ldd.out.find(qt), std::string::npos) << ldd.out;
        }
        EXPECT_NE(ldd.out.find("libstdc++.so.6" + inside), std::string::npos) << ldd.out;
        EXPECT_NE(ldd.out.find("libc.so.6 => /"), std::string::npos) << ldd.out;
        EXPECT_EQ(ldd.out.find("libc.so.6 => " + root.string()), std::string::npos)
            << "the C library is the system's";
    }
    // Wayland desktops: the platform, the shell integration for the main window, and what
    // they link, from the folder too.
    for (const char* plugin :
         {"plugins/platforms/libqwayland-generic.so", "plugins/platforms/libqxcb.so",
          "plugins/wayland-shell-integration/libxdg-shell.so"}) {
        SCOPED_TRACE(plugin);
        ASSERT_TRUE(fs::exists(root / plugin));
        const CommandRun ldd = run("env LD_LIBRARY_PATH= ldd " + quoted(root / plugin));
        ASSERT_EQ(ldd.status, 0) << ldd.out;
        EXPECT_EQ(ldd.out.find("not found"), std::string::npos) << ldd.out;
        EXPECT_NE(ldd.out.find("libQt6Gui.so.6 => " + root.string() + "/"), std::string::npos)
            << ldd.out;
    }
    // The models and clips live inside the executables, not beside them.
    for (const auto& f : fs::recursive_directory_iterator(root)) {
        const std::string ext = f.path().extension().string();
        EXPECT_TRUE(ext != ".tflite" && ext != ".binarypb" && ext != ".mp4") << f.path();
    }
    fs::remove_all(dir);
}

}  // namespace
