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

constexpr const char* kHeadlessHint = "To run the engine alone, without a window: plivon --headless [PROJECT]\n";

std::filesystem::path module_path() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (exe.parent_path() / desktop::kModuleFromExeDir).lexically_normal();
}

// The module's entry point, or nullptr after saying on stderr why there is none.
desktop::ModuleMain load_module() {
    const auto path = module_path();
    // An installation of the engine alone (the package plivon without plivon-desktop, a rack
    // machine) has no module: say what to install rather than what the loader could not find.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) {
        std::cerr << "plivon: the window needs the plivon-desktop package, which is not installed (" << path.string()
                  << " is missing).\n"
                  << kHeadlessHint;
        return nullptr;
    }
    // Every symbol bound now: a module that does not fit this program fails here, not mid-show.
    // Never unloaded: its threads and exit handlers live as long as the process.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::cerr << "plivon: the desktop window cannot be loaded (" << ::dlerror() << ").\n" << kHeadlessHint;
        return nullptr;
    }
    const auto* version = static_cast<const char*>(::dlsym(module, desktop::kModuleVersionSymbol));
    const auto main = reinterpret_cast<desktop::ModuleMain>(::dlsym(module, desktop::kModuleMainSymbol));
    if (version == nullptr || main == nullptr || std::strcmp(version, PLIVON_VERSION) != 0) {
        std::cerr << "plivon: " << path.string() << " is not the desktop module of plivon " << PLIVON_VERSION
                  << (version != nullptr ? std::string(" (it is of ") + version + ")" : std::string()) << ".\n"
                  << kHeadlessHint;
        return nullptr;
    }
    return main;
}

}  // namespace

int run_window(int argc, char** argv) {
    // Messages to a pipe whose reader has gone must not end the process with output running.
    ::signal(SIGPIPE, SIG_IGN);
    const auto main = load_module();
    return main != nullptr ? main(argc, argv) : 2;
}

int run_version(const Args& args) {
    if (args.size() == 1 && args.front() == "--window") {
        // Loading is all: no display is opened, so this answers on any machine.
        if (load_module() == nullptr) return 2;
    } else if (!args.empty()) {
        std::cerr << "plivon: --version takes no argument but --window\n";
        return 2;
    }
    std::cout << "plivon " << PLIVON_VERSION << "\n";
    return 0;
}

}  // namespace plivon::cli
