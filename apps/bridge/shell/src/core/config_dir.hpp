#pragma once
// Where the working files live: config.json, config.bak and features.json.
#include <filesystem>

namespace plivon {

// Reverse-domain application id; the per-user configuration directory is named after it.
inline constexpr const char* kAppId = "org.plivon.Plivon";

// $XDG_CONFIG_HOME/<app id>, else $HOME/.config/<app id>; the system's temporary directory when
// neither variable gives an absolute path.
std::filesystem::path config_dir();

}  // namespace plivon
