/*
 * Works out the configuration directory from the environment on each call without creating it; the
 * temporary fallback gets no application subdirectory.
 */
#include "core/config_dir.hpp"

#include <system_error>

#include "core/base_dirs.hpp"

namespace plivon {

std::filesystem::path config_dir() {
    if (auto xdg = absolute_env("XDG_CONFIG_HOME")) return *xdg / kAppId;
    if (auto home = absolute_env("HOME")) return *home / ".config" / kAppId;
    std::error_code ec;
    auto tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
}

}  // namespace plivon
