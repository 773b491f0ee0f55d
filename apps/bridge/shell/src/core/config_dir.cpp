#include "core/config_dir.hpp"

#include <cstdlib>
#include <optional>
#include <system_error>

namespace plivon {

namespace {

// Relative values are ignored, as the base-directory convention asks: a relative path would
// silently depend on the directory the application was started from.
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    std::filesystem::path p(v);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

}  // namespace

std::filesystem::path config_dir() {
    if (auto xdg = absolute_env("XDG_CONFIG_HOME")) return *xdg / kAppId;
    if (auto home = absolute_env("HOME")) return *home / ".config" / kAppId;
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
}

}  // namespace plivon
