#pragma once
// What the publisher's Ed25519 key vouches for: a release statement naming the version and the
// SHA-256 of its bundle, exactly these bytes (the version in its plain form, the digest in
// lower-case hexadecimal, each line ending in "\n"):
//
//   plivon-release
//   version: 0.3.0
//   sha256: 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
//
// The version names the folder the bundle is installed into and decides which program starts, so
// it is signed together with the bytes: an old bundle cannot come back under a higher number.
#include <string>
#include <string_view>

#include "result.hpp"
#include "update/manifest.hpp"
#include "update/settings.hpp"

namespace plivon::update {

std::string release_statement(const Version& version, const std::string& sha256);

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

// Ok only when the release's signature is a valid Ed25519 signature by `key` of its statement.
Status verify_release(const Release& release, const PublicKey& key);

// Ok only when `bundle` is the bundle the (verified) release names by its digest.
Status verify_bundle(std::string_view bundle, const Release& release);

}  // namespace plivon::update
