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

// The token only to the endpoint's own scheme, host and port: a bundle elsewhere is fetched
// without it (its signed digest is what makes it trusted, not where it comes from). Redirects to
// another origin lose it too: libcurl drops a custom Authorization header when the host, port or
// scheme changes, unless CURLOPT_UNRESTRICTED_AUTH is set, which http_get never does.
HttpGet request(const Configured& c, const std::string& url, const char* accept) {
    HttpGet get;
    get.url = url;
    get.headers.push_back(std::string("Accept: ") + accept);
    if (c.token && !c.token->empty() && origin_of(url) == origin_of(c.endpoint)) {
        get.headers.push_back("Authorization: Bearer " + *c.token);
    }
    get.https_only = c.endpoint.rfind("https://", 0) == 0;
    return get;
}

// A release is installed only when it is newer than this program and than every installed
// version, so an old signed release served again can neither take the place of a newer one nor
// be installed beside it to be picked later.
Status newer_than_everything(const Version& offered, const std::filesystem::path& versions) {
    if (offered <= current_version()) {
        return Error{"the update " + offered.text() + " is not newer than the running " + current_version().text()};
    }
    if (auto installed = newest_installed_version(versions); installed && offered <= *installed) {
        return Error{"the update " + offered.text() + " is not newer than the installed " + installed->text()};
    }
    return Ok{};
}

}  // namespace

Result<std::optional<Release>> Updater::check() {
    auto c = configured();
    if (!c) return Error{c.error()};
    HttpGet get = request(*c, c->endpoint, "application/json");
    get.max_bytes = kMaxManifestBytes;
    get.timeout = std::chrono::seconds(30);
    auto text = http_get(get);
    if (!text) return Error{text.error()};
    auto release = parse_manifest(*text, c->endpoint);
    if (!release) return Error{release.error()};
    if (auto ok = verify_release(*release, c->key); !ok) return Error{ok.error()};

    std::optional<Release> found;
    auto versions = versions_dir();
    if (newer_than_everything(release->version, versions ? *versions : std::filesystem::path())) {
        found = std::move(release).value();
    }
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
    // Checked again here: the settings may have changed since the check, or another version
    // been installed.
    if (auto ok = verify_release(*release, c->key); !ok) return ok;
    if (auto ok = newer_than_everything(release->version, *versions); !ok) return ok;

    std::size_t pending = 0;
    auto flush = [&] {
        if (pending > 0 && report.progress) report.progress(pending);
        pending = 0;
    };
    HttpGet get = request(*c, release->url, "application/octet-stream");
    get.max_bytes = kMaxBundleBytes;
    get.timeout = std::chrono::minutes(30);
    get.on_start = [&](std::uint64_t total) {
        if (report.started) report.started(total);
    };
    get.on_chunk = [&](std::size_t n) {
        pending += n;
        if (pending >= kProgressStep) flush();
    };
    auto bundle = http_get(get);
    if (!bundle) return Error{bundle.error()};
    flush();
    if (report.finished) report.finished();

    if (auto ok = verify_bundle(*bundle, *release); !ok) return ok;
    if (auto ok = newer_than_everything(release->version, *versions); !ok) return ok;
    return install_bundle(*bundle, release->version, *versions);
}

}  // namespace plivon::update
