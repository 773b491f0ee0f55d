#pragma once
// A release as the update endpoint describes it:
//   {"version": "0.3.0", "notes": "…" or null, "url": "plivon-0.3.0.tar",
//    "sha256": "<SHA-256 of the bundle, lower-case hex>",
//    "signature": "<base64 Ed25519 signature of the release statement (update/signature.hpp)>"}
// A relative "url" is taken relative to the manifest's own address, so a release can sit in one
// folder of any static web server. When the manifest's address is https://, the bundle's must be
// too.
#include <optional>
#include <string>

#include "result.hpp"
#include "update/version.hpp"

namespace plivon::update {

struct Release {
    Version version;
    std::optional<std::string> notes;
    std::string url;        // absolute http:// or https:// address of the bundle
    std::string sha256;     // of the bundle, 64 lower-case hexadecimal characters
    std::string signature;  // base64 text of the signature of the release statement
};

// Manifests are small; anything larger is not one.
inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;

// `endpoint` is the manifest's address, used to resolve a relative bundle address.
Result<Release> parse_manifest(const std::string& text, const std::string& endpoint);

// "scheme://host:port" of an http(s) address, lower-case, the port written out (80 or 443 when
// the address has none); empty for anything else. Requests carry the access token only where this
// equals the endpoint's.
std::string origin_of(const std::string& url);

// `ref` resolved against `base` ("a/b.json" + "c.tar" -> "a/c.tar"; "/x" keeps base's origin).
std::string resolve_url(const std::string& base, const std::string& ref);

}  // namespace plivon::update
