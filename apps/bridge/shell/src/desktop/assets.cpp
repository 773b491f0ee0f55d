/*
 * Finds the folder the view is served from, then turns an address path into a file below it and a
 * media type. dev_ui_dist decides whether the source tree's output may be used, ui_dir_candidates
 * puts it after the installed place, and find_ui_dir takes the first folder with a main page. An
 * empty path means "no such place" on the way there. asset_path works on text alone, so whether
 * the file exists is left to its caller.
 */
#include "desktop/assets.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <utility>

namespace plivon::desktop {

namespace fs = std::filesystem;

std::vector<fs::path> ui_dir_candidates(const char* env_override, const fs::path& exe, const fs::path& source_tree_dist) {
    std::vector<fs::path> dirs;
    // An override set to the empty string counts as unset.
    if (env_override != nullptr && *env_override != '\0') return {fs::path(env_override)};
    // /usr/bin/plivon gives /usr/bin/../share/plivon/ui; find_ui_dir resolves the "..".
    if (!exe.empty()) dirs.push_back(exe.parent_path() / ".." / "share" / "plivon" / "ui");
    if (!source_tree_dist.empty()) dirs.push_back(source_tree_dist);
    return dirs;
}

namespace {

bool lstat_of(const fs::path& p, struct stat& st) { return ::lstat(p.c_str(), &st) == 0; }

// `dir` is the user's and writable by no one else, and no one but the user or root can replace it
// or a folder above it.
bool private_folder(const fs::path& dir) {
    std::error_code ec;
    fs::path p = fs::canonical(dir, ec);
    struct stat st{};
    const uid_t me = ::geteuid();
    // 022 is the write bits of group and others: 0755 passes, 0775 does not.
    if (ec || !lstat_of(p, st) || !S_ISDIR(st.st_mode) || st.st_uid != me || (st.st_mode & 022) != 0) return false;
    // Steps up before checking, so the root folder itself is checked last.
    while (p != p.root_path()) {
        p = p.parent_path();
        if (!lstat_of(p, st) || (st.st_uid != me && st.st_uid != 0)) return false;
        // In a sticky folder (mode 1777) others cannot rename or remove an entry owned by the user
        // or root, and the step before has established that owner.
        if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0) return false;
    }
    return true;
}

bool lies_below(const fs::path& file, const fs::path& dir) {
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(file, ec);
    const fs::path d = fs::weakly_canonical(dir, ec);
    if (ec || d.empty()) return false;
    // Compared by path parts, not as text: for /b/build, /b/build/bin/app gives bin/app and
    // passes, while /b/build2/app gives ../build2/app and fails.
    const auto rel = f.lexically_relative(d);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

fs::path dev_ui_dist(const fs::path& exe, const fs::path& dist, const fs::path& build_dir) {
    if (exe.empty() || dist.empty() || build_dir.empty()) return {};
    if (!lies_below(exe, build_dir) || !private_folder(dist)) return {};
    return dist;
}

fs::path dev_ui_dist(const fs::path& exe) {
#if defined(PLIVON_UI_DIST) && defined(PLIVON_BUILD_DIR)
    return dev_ui_dist(exe, PLIVON_UI_DIST, PLIVON_BUILD_DIR);
#else
    (void)exe;
    return {};
#endif
}

std::optional<fs::path> find_ui_dir(const std::vector<fs::path>& candidates) {
    for (const fs::path& dir : candidates) {
        std::error_code ec;
        // The error code is dropped, so a missing or unreadable folder is just passed over.
        if (fs::is_regular_file(dir / "index.html", ec)) return fs::weakly_canonical(dir, ec);
    }
    return std::nullopt;
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Result<fs::path> asset_path(const fs::path& root, std::string_view uri_path) {
    auto refuse = [&] { return Result<fs::path>(Error{"not part of the view: " + std::string(uri_path)}); };
    std::string decoded;
    for (std::size_t i = 0; i < uri_path.size(); ++i) {
        char c = uri_path[i];
        if (c == '%') {
            const int hi = i + 2 < uri_path.size() ? hex_digit(uri_path[i + 1]) : -1;
            const int lo = i + 2 < uri_path.size() ? hex_digit(uri_path[i + 2]) : -1;
            if (hi < 0 || lo < 0) return refuse();
            c = static_cast<char>(hi * 16 + lo);
            // An encoded separator or NUL would name something other than what the address shows.
            if (c == '/' || c == '\\' || c == '\0') return refuse();
            i += 2;
        }
        decoded.push_back(c);
    }
    fs::path rel;
    std::size_t start = 0;
    while (start <= decoded.size()) {
        std::size_t end = decoded.find('/', start);
        if (end == std::string::npos) end = decoded.size();
        const std::string part = decoded.substr(start, end - start);
        // Tested after decoding, so "%2e%2e" is caught too.
        if (part == "..") return refuse();
        // Dropping empty parts keeps rel relative; an absolute rel would replace root in the join
        // below.
        if (!part.empty() && part != ".") rel /= part;
        start = end + 1;
    }
    // Paths such as "" and "/" leave no part at all.
    if (rel.empty()) rel = "index.html";
    return root / rel;
}

std::string_view mime_type(const fs::path& file) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
    }};
    // Only the last extension counts, and case matters: "a.min.js" is a script, "A.JS" gets the
    // fallback.
    const std::string ext = file.extension().string();
    for (const auto& [e, type] : kTypes)
        if (e == ext) return type;
    return "application/octet-stream";
}

}  // namespace plivon::desktop
