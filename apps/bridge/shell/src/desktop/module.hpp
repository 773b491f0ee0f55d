#pragma once
// How plivon reaches the desktop layer, which it loads at run time (dlopen) only when the window
// opens. No GTK types here: the loader includes this header too.
namespace plivon::desktop {

// Where the module sits, relative to the folder of the plivon executable. The same in an
// installation (/usr/bin/plivon, /usr/lib/plivon/plivon-desktop.so), in an update's tree and in
// the build tree.
inline constexpr const char* kModuleFromExeDir = "../lib/plivon/plivon-desktop.so";

// The module's entry point: plivon's argv in, the process exit code out.
using ModuleMain = int (*)(int argc, char** argv);
inline constexpr const char* kModuleMainSymbol = "plivon_desktop_main";

// The version the module was built as; plivon refuses a module of another version, whose view of
// the engine's and core's types (which it takes from the executable) would not match.
inline constexpr const char* kModuleVersionSymbol = "plivon_desktop_version";

}  // namespace plivon::desktop
