#include "update/launcher.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <system_error>

#include "update/install.hpp"
#include "update/version.hpp"

namespace plivon::update {

namespace {

// Programs this chain of launches has already been replaced by, one per line.
constexpr const char* kLaunchedVar = "PLIVON_LAUNCHED";

bool already_launched(const std::string& program) {
    const char* v = std::getenv(kLaunchedVar);
    if (v == nullptr) return false;
    const std::string list = std::string("\n") + v + "\n";
    return list.find("\n" + program + "\n") != std::string::npos;
}

}  // namespace

void launch_newest_installed(char** argv) {
    auto versions = versions_dir();
    if (!versions) return;
    auto program = newest_installed(*versions, current_version());
    if (!program) return;
    const std::string path = program->string();
    if (already_launched(path)) return;

    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && std::filesystem::equivalent(self, *program, ec)) return;

    const char* before = std::getenv(kLaunchedVar);
    const std::string launched = before != nullptr && *before != '\0' ? std::string(before) + "\n" + path : path;
    ::setenv(kLaunchedVar, launched.c_str(), 1);
    ::execv(path.c_str(), argv);
    std::cerr << "plivon: could not start the installed update " << path << " (" << std::strerror(errno)
              << "); running " << current_version().text() << "\n";
    if (before != nullptr) ::setenv(kLaunchedVar, before, 1);
    else ::unsetenv(kLaunchedVar);
}

}  // namespace plivon::update
