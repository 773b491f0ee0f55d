// plivon without a command loads the window's module from <its folder>/../lib/plivon. An
// installation of the engine alone has none: the program says what to install and exits as it does
// without a display, instead of passing on the loader's error.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell_test_support.hpp"

namespace plivon::testing {
namespace {

// Runs `program args` with no display and fresh folders (no installed update takes over).
Outcome run(const fs::path& program, const fs::path& home, const std::string& args = "") {
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + (home / "data").string() +
                            "' XDG_CONFIG_HOME='" + (home / "config").string() + "' '" + program.string() + "' " +
                            args + " 2>&1";
    return run_command(cmd);
}

// An application tree holding a copy of this build's program, and `module` (when not empty) as
// its window's module.
fs::path tree_with(const fs::path& root, const std::string& module) {
    fs::create_directories(root / "bin");
    fs::copy_file(PLIVON_EXE, root / "bin/plivon");
    if (!module.empty()) spit(root / "lib/plivon/plivon-desktop.so", module);
    return root / "bin/plivon";
}

TEST(WindowLoader, AMissingOrBrokenModuleIsAClearErrorWithExitCodeTwo) {
    struct Row {
        const char* what;
        std::string module;  // empty: none
        const char* says;
    };
    const Row rows[] = {
        {"engine package alone", "", "the window needs the plivon-desktop package, which is not installed"},
        {"damaged module", "not an ELF file", "the desktop window cannot be loaded"},
    };
    for (const Row& r : rows) {
        TempDir dir;
        const fs::path program = tree_with(dir.path() / "usr", r.module);
        // The window, and the check an update is put to before it replaces a program with a window.
        for (const char* args : {"", "--version --window"}) {
            const Outcome o = run(program, dir.path(), args);
            EXPECT_EQ(o.status, 2) << r.what << " '" << args << "': " << o.out;
            EXPECT_NE(o.out.find(r.says), std::string::npos) << r.what << " '" << args << "': " << o.out;
            EXPECT_NE(o.out.find("plivon --headless"), std::string::npos) << r.what << ": " << o.out;
        }
    }
}

// The build's own module loads into its program without a display.
TEST(WindowLoader, VersionWithWindowAnswersOnceTheModuleHasLoaded) {
    TempDir dir;
    const Outcome o = run(PLIVON_EXE, dir.path(), "--version --window");
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, run(PLIVON_EXE, dir.path(), "--version").out);
    EXPECT_EQ(o.out.rfind("plivon ", 0), 0u) << o.out;
    EXPECT_EQ(run(PLIVON_EXE, dir.path(), "--version --windows").status, 2);
}

// The build's own program without a display reaches the module and stops there, with the same
// exit code: a rack machine sees the same code whichever of the two it lacks.
TEST(WindowLoader, WithoutADisplayTheExitCodeIsTheSame) {
    TempDir dir;
    const Outcome o = run(PLIVON_EXE, dir.path());
    EXPECT_EQ(o.status, 2) << o.out;
    EXPECT_NE(o.out.find("cannot open a display"), std::string::npos) << o.out;
}

}  // namespace
}  // namespace plivon::testing
