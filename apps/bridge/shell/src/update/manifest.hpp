#pragma once
// A release as the update endpoint describes it:
//   {"version": "0.3.0", "notes": "…" or null, "url": "plivon-0.3.0.tar",
//    "signature": "<base64 Ed25519 signature of the bundle's bytes>"}
// A relative "url" is taken relative to the manifest's own address, so a release can sit in one
// folder of any static web server.
#include <optional>
#include <string>

#include "result.hpp"
#include "update/version.hpp"

namespace plivon::update {

struct Release {
    Version version;
    std::optional<std::string> notes;
    std::string url;        // absolute http:// or https:// address of the bundle
    std::string signature;  // base64 text, checked when the bundle is verified
};

// Manifests are small; anything larger is not one.
inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;

// `endpoint` is the manifest's address, used to resolve a relative bundle address.
Result<Release> parse_manifest(const std::string& text, const std::string& endpoint);

// `ref` resolved against `base` ("a/b.json" + "c.tar" -> "a/c.tar"; "/x" keeps base's origin).
std::string resolve_url(const std::string& base, const std::string& ref);

}  // namespace plivon::update
