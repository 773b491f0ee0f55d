/*
 * Replaces the running process by the newest installed version that works, or returns so that this
 * program goes on. Candidates are taken from newest to oldest; each must be whole and answer a
 * probe before execv is tried. The paths already started travel in an environment variable,
 * because the environment passes through execv while the process's memory does not. Since that
 * variable is changed here, the call belongs before the start of other threads.
 */
#include "update/launcher.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "update/install.hpp"
#include "update/probe.hpp"
#include "update/version.hpp"

namespace plivon::update {

namespace {

// Programs this chain of launches has already been replaced by, one per line.
constexpr const char* kLaunchedVar = "PLIVON_LAUNCHED";

// Newlines are put around both the list and the path so that only whole lines match; a path that
// is merely the beginning of a listed one is not found.
bool already_launched(const std::string& program) {
    const char* v = std::getenv(kLaunchedVar);
    if (v == nullptr) return false;
    const std::string list = std::string("\n") + v + "\n";
    return list.find("\n" + program + "\n") != std::string::npos;
}

}  // namespace

void launch_newest_installed(char** argv) {
    // Only the first argument is looked at. argv[0] is tested first because with an empty argument
    // list it is already the terminator, and argv[1] would lie beyond it.
    if (argv[0] != nullptr && argv[1] != nullptr && std::string_view(argv[1]) == "--headless") return;
    auto versions = versions_dir();
    if (!versions) return;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A program with a window hands over only to a version that has one too, also for the one-shot
    // commands, so that they and the window run the same version.
    const bool window = running_has_window();
    for (const InstalledVersion& candidate : installed_versions(*versions, current_version())) {
        const std::string path = candidate.program.string();
        const std::string folder = candidate.program.parent_path().parent_path().string();
        // Returns instead of trying the next one: the candidates after this are older, and
        // starting them would go backwards from a version that has already had its turn.
        if (already_launched(path)) return;
        // Compares the files themselves, not their paths. It applies when this program lies in a
        // folder whose version is higher than the one it reports, where it would otherwise start
        // itself again.
        if (!self.empty() && std::filesystem::equivalent(self, candidate.program, ec)) return;
        if (auto whole = check_whole(candidate.program.parent_path().parent_path(), window); !whole) {
            std::cerr << "plivon: the installed update in " << folder << " is not a whole application ("
                      << whole.error() << "); passing it over\n";
            continue;
        }
        if (auto tried = probe_program(candidate.program, candidate.version, window); !tried) {
            std::cerr << "plivon: the installed update in " << folder << " does not start (" << tried.error()
                      << "); passing it over\n";
            continue;
        }
        const char* before = std::getenv(kLaunchedVar);
        const std::string launched = before != nullptr && *before != '\0' ? std::string(before) + "\n" + path : path;
        // Copied because setenv may invalidate the text that before points to; afterwards the
        // pointer is only compared with null.
        const std::string kept = before != nullptr ? before : "";
        ::setenv(kLaunchedVar, launched.c_str(), 1);
        ::execv(path.c_str(), argv);
        // Reached only when execv failed, since on success it does not return.
        std::cerr << "plivon: could not start the installed update in " << folder << " (" << std::strerror(errno)
                  << "); passing it over\n";
        // Puts the variable back, or removes it if it was not set, so that neither the next
        // candidate nor this program's children see a launch that did not happen.
        if (before != nullptr) ::setenv(kLaunchedVar, kept.c_str(), 1);
        else ::unsetenv(kLaunchedVar);
    }
}

}  // namespace plivon::update
