#include "desktop/restart.hpp"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plivon::desktop {

std::filesystem::path restart_program() { return "/proc/self/exe"; }

std::string exec_application(const std::vector<std::string>& argv) {
    // The web processes and sockets must see this process go, not live on inside the new one.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string program = restart_program().string();
    ::execv(program.c_str(), args.data());
    return "cannot restart " + program + ": " + std::strerror(errno);
}

Error restart_in_place(AppState& app, RestartableEngine& engine, const std::function<std::string()>& exec,
                       const std::function<void(Receiver<EngineEvent>)>& resume) {
    engine.shutdown();
    std::string failure = exec();
    resume(engine.start(app.graph()));
    // A quit allowed for the restart's sake must not let the window close unasked later on.
    app.quit_allowed.store(false);
    return Error{std::move(failure)};
}

}  // namespace plivon::desktop
