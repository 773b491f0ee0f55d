#include <iostream>

#include "cli/commands.hpp"

namespace plivon::cli {

int run_check(const Args&) {
    std::cerr << "plivon: 'check' is not available in this build\n";
    return 2;
}

}  // namespace plivon::cli
