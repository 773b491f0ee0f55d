#pragma once
// Replacing the running process with the application again.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/app_state.hpp"
#include "desktop/restartable_engine.hpp"
#include "result.hpp"

namespace plivon::desktop {

// The program a restart runs: this executable. (An installed launcher that picks the newest
// version would be named here.)
std::filesystem::path restart_program();

// execv of restart_program() with `argv` (argv[0] first). Returns only when that fails, with the
// reason. Descriptors other than stdin/out/err are not passed on.
std::string exec_application(const std::vector<std::string>& argv);

// Shuts the engine down (termination packets sent, captures joined), then runs `exec`, which
// replaces the process and returns only when that was refused, with the reason. The application
// then goes on as it was: the engine started again with the stored graph (its events handed to
// `resume`), a quit asking again; the reason comes back for whoever asked for the restart.
Error restart_in_place(AppState& app, RestartableEngine& engine, const std::function<std::string()>& exec,
                       const std::function<void(Receiver<EngineEvent>)>& resume);

}  // namespace plivon::desktop
