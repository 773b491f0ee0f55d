#include "update/manifest.hpp"

#include <nlohmann/json.hpp>

namespace plivon::update {

namespace {

Error bad(const std::string& detail) { return Error{"bad update manifest: " + detail}; }

bool is_http(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

}  // namespace

std::string resolve_url(const std::string& base, const std::string& ref) {
    if (ref.find("://") != std::string::npos) return ref;
    const std::size_t scheme_end = base.find("://");
    const std::size_t origin_end = scheme_end == std::string::npos ? std::string::npos : base.find('/', scheme_end + 3);
    if (!ref.empty() && ref.front() == '/') {
        return (origin_end == std::string::npos ? base : base.substr(0, origin_end)) + ref;
    }
    if (origin_end == std::string::npos) return base + "/" + ref;
    std::string dir = base.substr(0, base.find_first_of("?#", origin_end));
    return dir.substr(0, dir.rfind('/') + 1) + ref;
}

Result<Release> parse_manifest(const std::string& text, const std::string& endpoint) {
    if (text.size() > kMaxManifestBytes) return bad("larger than " + std::to_string(kMaxManifestBytes) + " bytes");
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        return bad("not valid JSON (at byte " + std::to_string(e.byte) + ")");
    }
    if (!j.is_object()) return bad("expected a JSON object");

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

    Release r{*version, std::nullopt, {}, {}};
    if (auto it = j.find("notes"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) return bad("`notes` must be a string or null");
        r.notes = it->get<std::string>();
    }
    auto url = text_of("url");
    if (!url) return Error{url.error()};
    r.url = resolve_url(endpoint, *url);
    if (!is_http(r.url)) return bad("`url` must be an http:// or https:// address");

    auto signature = text_of("signature");
    if (!signature || signature->empty()) return bad("the release is not signed (no `signature`)");
    r.signature = *signature;
    return r;
}

}  // namespace plivon::update
