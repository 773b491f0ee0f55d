/*
 * Finds the one settings file that applies, reads it up to a size limit and turns its JSON into
 * checked Settings. load_settings walks settings_paths in order and hands the first existing file
 * to load_settings_file, which passes the text to parse_settings. Each member is validated before
 * the result is returned, so callers get either a usable whole or an Error built by bad, which
 * names the source but not the value. Nothing is cached between calls.
 */
#include "update/settings.hpp"

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "core/base_dirs.hpp"
#include "core/config_dir.hpp"  // the application id only

namespace plivon::update {

namespace {

constexpr std::size_t kMaxSettingsBytes = 64 * 1024;

// With the variable at /cfg the result is /cfg/<kAppId>; otherwise HOME=/home/u and ".config" give
// /home/u/.config/<kAppId>. home_suffix must be relative, since joining an absolute path would
// discard the home directory.
std::optional<std::filesystem::path> xdg_home(const char* var, const char* home_suffix) {
    if (auto dir = absolute_env(var)) return *dir / kAppId;
    if (auto home = absolute_env("HOME")) return *home / home_suffix / kAppId;
    return std::nullopt;
}

Error bad(const std::string& origin, const std::string& detail) {
    return Error{"update settings " + origin + ": " + detail};
}

}  // namespace

// Upper case is refused, not folded, so an accepted digest can be compared as plain text with the
// output of sha256_hex.
bool is_lower_hex_digest(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::vector<std::filesystem::path> settings_paths() {
    std::vector<std::filesystem::path> out;
    if (auto user = xdg_home("XDG_CONFIG_HOME", ".config")) out.push_back(*user / "settings.json");
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    // An empty variable counts as unset.
    std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/etc/xdg";
    std::stringstream ss(list);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        // Empty and relative entries are skipped: "/a::b:/c" yields only /a and /c.
        if (!dir.empty() && dir.front() == '/') out.push_back(std::filesystem::path(dir) / kAppId / "settings.json");
    }
    return out;
}

std::optional<std::filesystem::path> data_dir() { return xdg_home("XDG_DATA_HOME", ".local/share"); }

Result<Settings> parse_settings(const std::string& text, const std::string& origin) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        // nlohmann's own text quotes the bytes around the fault, which may be the token.
        return bad(origin, "not valid JSON (at byte " + std::to_string(e.byte) + ")");
    }
    if (!j.is_object()) return bad(origin, "expected a JSON object");

    Settings s;
    // Returns an error or nullopt for success. A missing or null member also succeeds and leaves
    // `out` unset; an empty string does set it.
    auto text_member = [&](const char* key, std::optional<std::string>& out) -> std::optional<Error> {
        auto it = j.find(key);
        if (it == j.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) return bad(origin, std::string("`") + key + "` must be a string");
        out = it->get<std::string>();
        return std::nullopt;
    };
    for (auto [key, out] : {std::pair{"update_endpoint", &s.endpoint}, std::pair{"update_token", &s.token},
                            std::pair{"panel_digest", &s.panel_digest}}) {
        if (auto err = text_member(key, *out)) return *err;
    }
    if (s.endpoint && s.endpoint->rfind("https://", 0) != 0 && s.endpoint->rfind("http://", 0) != 0) {
        return bad(origin, "`update_endpoint` must be an http:// or https:// address");
    }
    // The token is sent inside an Authorization header, where a line break would end that header
    // and begin another.
    if (s.token && s.token->find_first_of("\r\n") != std::string::npos) {
        return bad(origin, "`update_token` must be one line");
    }
    if (s.panel_digest && !is_lower_hex_digest(*s.panel_digest)) {
        return bad(origin, "`panel_digest` must be 64 lower-case hexadecimal characters");
    }
    std::optional<std::string> key_text;
    if (auto err = text_member("update_public_key", key_text)) return *err;
    if (key_text) {
        PublicKey key{};
        std::size_t len = 0;
        // Spaces and line breaks inside the text are ignored. With no end pointer given, other
        // stray characters fail the decoding, as does a key too long for the 32-byte buffer; the
        // length test catches one that is too short.
        if (sodium_base642bin(key.data(), key.size(), key_text->data(), key_text->size(), " \n", &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL) != 0 ||
            len != key.size()) {
            return bad(origin, "`update_public_key` must be the base64 text of a 32-byte Ed25519 public key");
        }
        s.public_key = key;
    }
    return s;
}

Result<Settings> load_settings_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bad(path.string(), std::error_code(errno, std::generic_category()).message());
    std::string text;
    char buf[4096];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return bad(path.string(), std::error_code(err, std::generic_category()).message());
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // Checked after each read, so at most one buffer beyond the limit is held in memory, and a
        // file of exactly 65536 bytes still passes.
        if (text.size() > kMaxSettingsBytes) {
            ::close(fd);
            return bad(path.string(), "larger than " + std::to_string(kMaxSettingsBytes) + " bytes");
        }
    }
    ::close(fd);
    return parse_settings(text, path.string());
}

// The first existing file decides even when it fails to load: a malformed user file gives an error
// and does not fall back to the system-wide one.
Result<Settings> load_settings() {
    for (const auto& path : settings_paths()) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return load_settings_file(path);
    }
    return Settings{};
}

}  // namespace plivon::update
