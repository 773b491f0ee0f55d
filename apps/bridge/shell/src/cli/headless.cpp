#include <iostream>

#include "cli/commands.hpp"

namespace plivon::cli {

int run_headless(const Args&) {
    std::cerr << "plivon: 'headless' is not available in this build\n";
    return 2;
}

}  // namespace plivon::cli
