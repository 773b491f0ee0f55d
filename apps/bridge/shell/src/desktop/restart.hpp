#pragma once
// Replacing the running process with the application again.
#include <filesystem>
#include <string>
#include <vector>

namespace plivon::desktop {

// The program a restart runs: this executable. (An installed launcher that picks the newest
// version would be named here.)
std::filesystem::path restart_program();

// execv of restart_program() with `argv` (argv[0] first). Returns only when that fails, with the
// reason. Descriptors other than stdin/out/err are not passed on.
std::string exec_application(const std::vector<std::string>& argv);

}  // namespace plivon::desktop
