/*
 * Binds a signed archive to one release. The names follow from the version, and the trusted
 * comment yields the signed version and file name. verifyRelease checks the signature, reads the
 * comment, matches the file name, optionally matches the manifest's claim and requires a newer
 * version. Its own mismatches carry the code "signature".
 */
#include "update/release_binding.h"

#include "update/manifest.h"
#include "update/version.h"

namespace trellan::update {
namespace {

Unexpected<Error> mismatch(const std::string& message) {
    return unexpected("signature", message);
}

}  // namespace

// For version 0.7.0 this gives "trellan-0.7.0-" followed by kTargetKey and ".tar.gz".
std::string releaseArchiveName(std::string_view version) {
    return "trellan-" + std::string(version) + "-" + std::string(kTargetKey) + ".tar.gz";
}

std::string releaseFolderName(std::string_view version) {
    return "trellan-" + std::string(version);
}

std::string fileNameOfUrl(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme = url.find("://");
    if (scheme != std::string_view::npos) {
        url.remove_prefix(scheme + 3);
        const std::size_t path = url.find('/');
        if (path == std::string_view::npos) return {};
        url.remove_prefix(path);
    }
    const std::size_t slash = url.rfind('/');
    return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

Result<SignedRelease> parseTrustedComment(std::string_view comment) {
    std::optional<std::string> version;
    std::optional<std::string> file;
    std::size_t pos = 0;
    // Words are split on spaces and tabs. A word without a colon is ignored, and the value is
    // everything after the first colon, so "file:a:b" gives "a:b".
    while (pos < comment.size()) {
        const std::size_t start = comment.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(comment.find_first_of(" \t", start), comment.size());
        const std::string_view word = comment.substr(start, end - start);
        pos = end;
        const std::size_t colon = word.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = word.substr(0, colon);
        std::optional<std::string>* slot = key == "version" ? &version
                                           : key == "file"  ? &file
                                                            : nullptr;
        if (!slot) continue;
        // A repeated known key fails instead of letting the first or the last occurrence win.
        if (*slot)
            return mismatch("the signature's trusted comment names `" + std::string(key) +
                            ":` twice");
        *slot = std::string(word.substr(colon + 1));
    }
    if (!version || version->empty())
        return mismatch("the signature's trusted comment names no release version (`version:`)");
    if (!file || file->empty())
        return mismatch("the signature's trusted comment names no archive file (`file:`)");
    auto parsed = parseVersion(*version);
    if (!parsed)
        return mismatch("the signature's trusted comment names the version \"" + *version +
                        "\", which is not a version");
    // The version is stored in toString's form, so every later comparison uses that one spelling.
    return SignedRelease{toString(*parsed), std::move(*file)};
}

Result<SignedRelease> verifyRelease(const MinisignPublicKey& key,
                                    const MinisignSignature& signature,
                                    const std::array<std::uint8_t, 64>& blake2b512,
                                    std::string_view currentVersion,
                                    const std::optional<ReleaseClaim>& claim) {
    // The signature is checked before any word of the comment is read.
    TRY(verifyPrehashed(key, signature, blake2b512));
    auto signedRelease = parseTrustedComment(signature.trustedComment);
    if (!signedRelease) return signedRelease;
    const SignedRelease& release = *signedRelease;

    const std::string expectedName = releaseArchiveName(release.version);
    // The expected name is derived from the signed version. A genuine archive of one version
    // therefore cannot be presented under another version's name.
    if (release.fileName != expectedName)
        return mismatch("the signature names the archive \"" + release.fileName +
                        "\", not the release's \"" + expectedName + "\"");
    if (claim) {
        auto claimed = parseVersion(claim->version);
        // Canonical forms are compared, so the manifest may spell the version differently as long
        // as it parses to the same value.
        if (!claimed || toString(*claimed) != release.version)
            return mismatch("the manifest offers version " + claim->version +
                            " but the signature is for version " + release.version);
        const std::string claimedName = fileNameOfUrl(claim->url);
        if (claimedName != release.fileName)
            return mismatch("the manifest's archive is \"" + claimedName +
                            "\" but the signature is for \"" + release.fileName + "\"");
    }
    // An error from isNewer is returned as it is. An equal version is refused as not newer.
    auto newer = TRY(isNewer(release.version, currentVersion));
    if (!newer)
        return mismatch("the signed release " + release.version +
                        " is not newer than the running version " + std::string(currentVersion));
    return signedRelease;
}

}  // namespace trellan::update
