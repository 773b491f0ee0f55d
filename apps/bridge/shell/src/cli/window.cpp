// plivon without a command: the desktop window. GTK, WebKit and JavaScriptCore come with the
// desktop module, loaded here and nowhere else, so the headless engine and the other commands never
// map them (tens of MB, and threads JavaScriptCore starts as soon as it is loaded).
#include <dlfcn.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "cli/commands.hpp"
#include "desktop/module.hpp"

namespace plivon::cli {

namespace {

constexpr const char* kHeadlessHint = "On a machine without a display, run the engine with: plivon --headless [PROJECT]\n";

std::filesystem::path module_path() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path() / desktop::kModuleFromExeDir).lexically_normal();
}

}  // namespace

int run_window(int argc, char** argv) {
    // Messages to a pipe whose reader has gone must not end the process with output running.
    ::signal(SIGPIPE, SIG_IGN);

    const auto path = module_path();
    // Every symbol bound now: a module that does not fit this program fails here, not mid-show.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::cerr << "plivon: the desktop window cannot be loaded (" << ::dlerror() << ").\n" << kHeadlessHint;
        return 2;
    }
    const auto* version = static_cast<const char*>(::dlsym(module, desktop::kModuleVersionSymbol));
    const auto main = reinterpret_cast<desktop::ModuleMain>(::dlsym(module, desktop::kModuleMainSymbol));
    if (version == nullptr || main == nullptr || std::strcmp(version, PLIVON_VERSION) != 0) {
        std::cerr << "plivon: " << path.string() << " is not the desktop module of plivon " << PLIVON_VERSION
                  << (version != nullptr ? std::string(" (it is of ") + version + ")" : std::string()) << ".\n"
                  << kHeadlessHint;
        return 2;
    }
    // Never unloaded: its threads and exit handlers live as long as the process.
    return main(argc, argv);
}

}  // namespace plivon::cli
