// The desktop layer's entry points as plivon finds them after loading the module.
#include "desktop/module.hpp"

#include <string>
#include <vector>

#include "desktop/desktop.hpp"

extern "C" {

__attribute__((visibility("default"))) extern const char plivon_desktop_version[] = PLIVON_VERSION;

__attribute__((visibility("default"))) int plivon_desktop_main(int argc, char** argv) {
    return plivon::desktop::run_desktop(std::vector<std::string>(argv, argv + argc));
}

}  // extern "C"
