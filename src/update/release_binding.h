#pragma once
// What ties a release archive to its manifest: the signed trusted comment names the version
// and the archive's file name, so an old, genuinely signed archive cannot be passed off as a
// new release, and the archive must unpack into the folder of that version.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "update/minisign.h"

namespace trellan::update {

// The release as its signature names it.
struct SignedRelease {
    std::string version;   // canonical ("0.7.0")
    std::string fileName;  // the archive's file name
};

// What the manifest claims about the release it points at.
struct ReleaseClaim {
    std::string version;  // as the manifest writes it; a leading 'v' is allowed
    std::string url;      // the archive's address; its last path segment is the file name
};

// The archive's file name and its top folder for a version: the names the release script
// gives them.
std::string releaseArchiveName(std::string_view version);
std::string releaseFolderName(std::string_view version);

// The last path segment of an address, without query or fragment; empty when there is none.
std::string fileNameOfUrl(std::string_view url);

// Reads the trusted comment's "key:value" words (separated by spaces or tabs): `version:` (a
// semantic version) and `file:` are required, other keys are ignored. Fails with code
// "signature" naming what is missing.
Result<SignedRelease> parseTrustedComment(std::string_view comment);

// The whole check of a downloaded release before anything is unpacked: the signature is
// prehashed, made by `key` and verifies `blake2b512` (the archive's BLAKE2b-512 hash) and its
// trusted comment; the comment's version is newer than `currentVersion`, its file name is the
// release script's name for that version, and, given a `claim`, both equal the manifest's.
// Fails with code "signature" and a message naming the mismatch.
Result<SignedRelease> verifyRelease(const MinisignPublicKey& key,
                                    const MinisignSignature& signature,
                                    const std::array<std::uint8_t, 64>& blake2b512,
                                    std::string_view currentVersion,
                                    const std::optional<ReleaseClaim>& claim);

}  // namespace trellan::update
