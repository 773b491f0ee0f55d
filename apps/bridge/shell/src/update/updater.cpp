#include "update/updater.hpp"

#include <chrono>

#include "update/http.hpp"
#include "update/install.hpp"
#include "update/settings.hpp"
#include "update/signature.hpp"

namespace plivon::update {

namespace {

// Progress reaches the view every this many bytes (and at the end), not once per network read.
constexpr std::size_t kProgressStep = 256 * 1024;

struct Configured {
    std::string endpoint;
    PublicKey key;
    std::optional<std::string> token;
};

Result<Configured> configured() {
    auto s = load_settings();
    if (!s) return Error{s.error()};
    if (!s->endpoint) return Error{"updates are not configured: settings.json has no `update_endpoint`"};
    if (!s->public_key) return Error{"updates are not configured: settings.json has no `update_public_key`"};
    return Configured{*s->endpoint, *s->public_key, s->token};
}

std::vector<std::string> headers(const Configured& c, const char* accept) {
    std::vector<std::string> h{std::string("Accept: ") + accept};
    if (c.token && !c.token->empty()) h.push_back("Authorization: Bearer " + *c.token);
    return h;
}

}  // namespace

Result<std::optional<Release>> Updater::check() {
    auto c = configured();
    if (!c) return Error{c.error()};
    HttpGet get{c->endpoint, headers(*c, "application/json"), kMaxManifestBytes, std::chrono::seconds(30), {}, {}};
    auto text = http_get(get);
    if (!text) return Error{text.error()};
    auto release = parse_manifest(*text, c->endpoint);
    if (!release) return Error{release.error()};

    std::optional<Release> found;
    if (release->version > current_version()) found = std::move(release).value();
    std::lock_guard lock(mutex_);
    found_ = found;
    return found;
}

Status Updater::install(const InstallProgress& report) {
    std::lock_guard one_at_a_time(install_mutex_);
    std::optional<Release> release;
    {
        std::lock_guard lock(mutex_);
        release = found_;
    }
    if (!release) return Error{"no update available"};
    auto c = configured();
    if (!c) return Error{c.error()};
    auto versions = versions_dir();
    if (!versions) return Error{versions.error()};

    std::size_t pending = 0;
    auto flush = [&] {
        if (pending > 0 && report.progress) report.progress(pending);
        pending = 0;
    };
    HttpGet get{release->url, headers(*c, "application/octet-stream"), kMaxBundleBytes, std::chrono::minutes(30),
                [&](std::uint64_t total) {
                    if (report.started) report.started(total);
                },
                [&](std::size_t n) {
                    pending += n;
                    if (pending >= kProgressStep) flush();
                }};
    auto bundle = http_get(get);
    if (!bundle) return Error{bundle.error()};
    flush();
    if (report.finished) report.finished();

    if (auto ok = verify_bundle(*bundle, release->signature, c->key); !ok) return ok;
    return install_bundle(*bundle, release->version, *versions);
}

}  // namespace plivon::update
