#pragma once
// The installation's settings for updates and the hidden panel, read from settings.json:
// $XDG_CONFIG_HOME/org.plivon.Plivon/settings.json (default ~/.config/...) when that file exists,
// else the first org.plivon.Plivon/settings.json found in $XDG_CONFIG_DIRS (default /etc/xdg).
// The first file found is used whole; files are never merged.
//
//   {
//     "update_endpoint": "https://updates.example.org/plivon/latest.json",
//     "update_public_key": "<base64 of the 32-byte Ed25519 public key>",
//     "update_token": "<access token>",
//     "panel_digest": "<SHA-256 of the panel passcode, 64 lower-case hex characters>"
//   }
//
// Every member is optional; other members are ignored. The token is a secret: it never appears in
// an error text, and nothing here prints it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"

namespace plivon::update {

using PublicKey = std::array<std::uint8_t, 32>;

struct Settings {
    std::optional<std::string> endpoint;
    std::optional<PublicKey> public_key;
    std::optional<std::string> token;
    std::optional<std::string> panel_digest;
};

// The candidate files, the user's first.
std::vector<std::filesystem::path> settings_paths();

// Reads the first existing candidate; no file at all gives empty settings. A file that cannot be
// read or is malformed gives an error naming the file and the member, never the member's value.
Result<Settings> load_settings();
Result<Settings> load_settings_file(const std::filesystem::path& path);

// Parses the text of a settings file; `origin` names it in error texts.
Result<Settings> parse_settings(const std::string& text, const std::string& origin);

// A SHA-256 digest written as 64 lower-case hexadecimal characters.
bool is_lower_hex_digest(const std::string& s);

// $XDG_DATA_HOME/org.plivon.Plivon (default ~/.local/share/...); nullopt when neither variable
// gives an absolute path.
std::optional<std::filesystem::path> data_dir();

}  // namespace plivon::update
