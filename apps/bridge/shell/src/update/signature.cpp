/*
 * Checks a release in two linked steps: verify_release ties version and digest to the publisher's
 * key, and verify_bundle ties the downloaded bytes to that digest. The second proves nothing about
 * origin unless the first has succeeded for the same release.
 */
#include "update/signature.hpp"

#include <sodium.h>

#include <array>

namespace plivon::update {

// These bytes are what gets signed, so changing even a space or line break here invalidates
// existing signatures.
std::string release_statement(const Version& version, const std::string& sha256) {
    return "plivon-release\nversion: " + version.text() + "\nsha256: " + sha256 + "\n";
}

std::string sha256_hex(std::string_view bytes) {
    (void)sodium_init();  // picks the fastest implementation; safe to call again
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The extra byte holds the terminating NUL that sodium_bin2hex writes; the returned string
    // leaves it out.
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return std::string(hex.data(), crypto_hash_sha256_BYTES * 2);
}

Status verify_release(const Release& release, const PublicKey& key) {
    if (sodium_init() < 0) return Error{"the signature check could not start (libsodium)"};
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    std::size_t len = 0;
    if (sodium_base642bin(sig.data(), sig.size(), release.signature.data(), release.signature.size(), " \n", &len,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        len != sig.size()) {
        return Error{"the update's signature is not a base64 Ed25519 signature"};
    }
    // Rebuilt from the release's own fields, so altering either the version or the digest makes
    // the signature fail.
    const std::string statement = release_statement(release.version, release.sha256);
    if (crypto_sign_verify_detached(sig.data(), reinterpret_cast<const unsigned char*>(statement.data()),
                                    statement.size(), key.data()) != 0) {
        return Error{"the update's signature does not match: the release " + release.version.text() +
                     " is not as the configured publisher signed it"};
    }
    return Ok{};
}

Status verify_bundle(std::string_view bundle, const Release& release) {
    if (sha256_hex(bundle) != release.sha256) {
        return Error{"the downloaded bundle is not the one the release signs (its SHA-256 differs): the download "
                     "is damaged or was replaced"};
    }
    return Ok{};
}

}  // namespace plivon::update
