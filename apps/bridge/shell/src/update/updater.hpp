#pragma once
// The update service behind the view's "check_update" and "install_update": finds a newer
// release at the configured endpoint, then downloads, verifies and installs it so that the next
// start runs it. Settings are read at each call, so an edited settings file needs no restart.
//
// Requests: the manifest is fetched with "Accept: application/json", the bundle with
// "Accept: application/octet-stream"; each carries "Authorization: Bearer <token>" when a token is
// configured and the request goes to the endpoint's own scheme, host and port. The token goes
// nowhere else. With an https:// endpoint every request and redirect stays on https.
//
// What is trusted is what the publisher signed (update/signature.hpp): the version and the
// bundle's digest. A release is taken only when it is newer than this program and every installed
// version.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "result.hpp"
#include "update/manifest.hpp"

namespace plivon::update {

struct InstallProgress {
    std::function<void(std::uint64_t content_length)> started;  // 0 when unknown
    std::function<void(std::size_t chunk_length)> progress;
    std::function<void()> finished;  // the download is complete (checking and unpacking follow)
};

// Bundles are the application tree; anything larger than this is refused while it downloads.
inline constexpr std::size_t kMaxBundleBytes = 512u * 1024 * 1024;

class Updater {
public:
    // nullopt when the endpoint offers nothing newer than this build. The release found is
    // remembered for install().
    Result<std::optional<Release>> check();

    // Installs the release the last check found; "no update available" when there is none. One
    // install at a time: a second call while one runs waits for it.
    Status install(const InstallProgress& report);

private:
    std::mutex mutex_;  // guards found_
    std::optional<Release> found_;
    std::mutex install_mutex_;
};

}  // namespace plivon::update
