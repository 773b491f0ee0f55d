/*
 * Turns the text of an update manifest into a Release, or into an error that says what is wrong
 * with it. parse_manifest takes the fields one after the other and stops at the first that does
 * not fit. resolve_url completes a relative bundle address from the endpoint's, and origin_of
 * reduces an address to scheme, host and port in a form that can be compared as text. The
 * signature and the digest are only carried along here; neither is checked against a bundle.
 */
#include "update/manifest.hpp"

#include <cctype>
#include <nlohmann/json.hpp>

#include "update/settings.hpp"

namespace plivon::update {

namespace {

Error bad(const std::string& detail) { return Error{"bad update manifest: " + detail}; }

// Compares exactly, so a scheme in capitals is refused here although origin_of accepts it.
bool is_http(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Scheme HTTPS with authority "me@Host:0443" gives https, "host" and 443, the same as "host"
// without a port. An empty result means there is no usable origin; two of them compare equal, so
// callers must test for it.
std::string origin_of(const std::string& url) {
    const std::size_t colon = url.find("://");
    if (colon == std::string::npos) return {};
    const std::string scheme = lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") return {};
    const std::size_t start = colon + 3;
    // When nothing follows the authority, find_first_of gives npos, and the length is still large
    // enough to take in the rest.
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    // Credentials in the address are not part of where it points.
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    authority = lower(authority);
    // A port follows the last colon, unless that colon is inside an IPv6 literal's brackets.
    const std::size_t port_colon = authority.rfind(':');
    // In "[::1]" the last colon lies before the bracket, so there is no port; in "[::1]:8080" it
    // lies after it, and the port is 8080.
    const bool has_port = port_colon != std::string::npos &&
                          (authority.find(']') == std::string::npos || port_colon > authority.find(']'));
    std::string host = has_port ? authority.substr(0, port_colon) : authority;
    std::string port = has_port ? authority.substr(port_colon + 1) : "";
    while (port.size() > 1 && port.front() == '0') port.erase(0, 1);
    // Also covers an authority that ends in a bare colon.
    if (port.empty()) port = scheme == "https" ? "443" : "80";
    if (host.empty()) return {};
    return scheme + "://" + host + ":" + port;
}

std::string resolve_url(const std::string& base, const std::string& ref) {
    // A reference that holds "://" anywhere, even in its query, counts as complete and is returned
    // as it is.
    if (ref.find("://") != std::string::npos) return ref;
    const std::size_t scheme_end = base.find("://");
    const std::size_t origin_end = scheme_end == std::string::npos ? std::string::npos : base.find('/', scheme_end + 3);
    if (!ref.empty() && ref.front() == '/') {
        return (origin_end == std::string::npos ? base : base.substr(0, origin_end)) + ref;
    }
    if (origin_end == std::string::npos) return base + "/" + ref;
    // The query goes first, because a slash inside it would be taken for the end of the folder:
    // path "/v1/latest.json?x=a/b" with reference "app.tar" gives "/v1/app.tar".
    std::string dir = base.substr(0, base.find_first_of("?#", origin_end));
    return dir.substr(0, dir.rfind('/') + 1) + ref;
}

Result<Release> parse_manifest(const std::string& text, const std::string& endpoint) {
    // Tested before parsing, so that an oversized text costs no parsing work.
    if (text.size() > kMaxManifestBytes) return bad("larger than " + std::to_string(kMaxManifestBytes) + " bytes");
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        return bad("not valid JSON (at byte " + std::to_string(e.byte) + ")");
    }
    if (!j.is_object()) return bad("expected a JSON object");

    // Fetches a required string. A field set to null is reported as missing, the same as one that
    // is not there.
    auto text_of = [&](const char* key) -> Result<std::string> {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return bad(std::string("missing `") + key + "`");
        if (!it->is_string()) return bad(std::string("`") + key + "` must be a string");
        return it->get<std::string>();
    };

    auto version_text = text_of("version");
    if (!version_text) return Error{version_text.error()};
    auto version = parse_version(*version_text);
    if (!version) return bad("`version` must be numbers separated by dots, like 0.3.0");

    Release r{*version, std::nullopt, {}, {}, {}};
    // Notes are optional: absent or null leaves them unset, but any other type than a string is an
    // error.
    if (auto it = j.find("notes"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) return bad("`notes` must be a string or null");
        r.notes = it->get<std::string>();
    }
    auto url = text_of("url");
    if (!url) return Error{url.error()};
    r.url = resolve_url(endpoint, *url);
    // Tested on the resolved address, since a relative `url` takes its scheme from the endpoint.
    if (!is_http(r.url)) return bad("`url` must be an http:// or https:// address");
    // An https endpoint must not lead to a bundle over plain http; with an http endpoint both
    // schemes are accepted.
    if (endpoint.rfind("https://", 0) == 0 && r.url.rfind("https://", 0) != 0) {
        return bad("`url` must be an https:// address like the endpoint's");
    }

    auto signature = text_of("signature");
    // A signature that is missing, null, empty or not a string gets the same message.
    if (!signature || signature->empty()) return bad("the release is not signed (no `signature`)");
    r.signature = *signature;
    // Looked up before text_of so that a manifest without the field gets this explanation and not
    // the general "missing" text, which a null still gets.
    if (j.find("sha256") == j.end()) {
        return bad("the release is signed the old way (the bundle's bytes only), which does not cover its version; "
                   "sign its version and SHA-256 instead (scripts/sign-release.sh)");
    }
    auto sha256 = text_of("sha256");
    if (!sha256) return Error{sha256.error()};
    if (!is_lower_hex_digest(*sha256)) return bad("`sha256` must be 64 lower-case hexadecimal characters");
    r.sha256 = *sha256;
    return r;
}

}  // namespace plivon::update
