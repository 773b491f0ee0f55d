#pragma once
// The view's built files as the desktop serves them: where they are, which file an address names
// and how each is labelled. No GUI types, so the rules are tested directly.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace plivon::desktop {

// The scheme the web views load the view from: plivon://app/index.html.
inline constexpr const char* kUiScheme = "plivon";
inline constexpr const char* kMainPage = "plivon://app/index.html";
inline constexpr const char* kDebuggerPage = "plivon://app/index.html#debugger";

// Scripts only from the application's own files; styles also inline; no plug-ins, no framing, the
// base address pinned, network only back to the application itself.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob: plivon:; font-src 'self' data:; connect-src 'self' plivon:; "
    "object-src 'none'; base-uri 'self'; frame-ancestors 'none'";

// The places searched for the view: $PLIVON_UI_DIR alone when it is set (a wrong override is an
// error to show, not a reason to run some other view); else <exe dir>/../share/plivon/ui (an
// installed package), then the source tree's build output (a development build; see dev_ui_dist,
// empty for any other).
std::vector<std::filesystem::path> ui_dir_candidates(const char* env_override, const std::filesystem::path& exe,
                                                     const std::filesystem::path& source_tree_dist);

// Whatever page the view folder holds gets every command of the application, so a build only
// looks at the source tree's build output `dist` when it runs from below `build_dir` (the folder
// it was built in, never an installed package) and `dist` is the user's own folder, writable by no
// one else, below folders only the user or root can change (a sticky folder such as /tmp counts as
// one). Else empty.
std::filesystem::path dev_ui_dist(const std::filesystem::path& exe, const std::filesystem::path& dist,
                                  const std::filesystem::path& build_dir);

// The same for this program: empty unless it was built with PLIVON_DEV_UI_DIR.
std::filesystem::path dev_ui_dist(const std::filesystem::path& exe);

// The first candidate holding an index.html.
std::optional<std::filesystem::path> find_ui_dir(const std::vector<std::filesystem::path>& candidates);

// The file under `root` that the address path names ("/index.html", "/assets/x.js"). Anything that
// would leave the folder ("..", a percent-encoded slash) is refused.
Result<std::filesystem::path> asset_path(const std::filesystem::path& root, std::string_view uri_path);

// Module scripts are refused unless served as text/javascript.
std::string_view mime_type(const std::filesystem::path& file);

}  // namespace plivon::desktop
