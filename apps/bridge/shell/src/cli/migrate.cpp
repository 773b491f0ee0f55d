#include <iostream>

#include "cli/commands.hpp"

namespace plivon::cli {

int run_migrate(const Args&) {
    std::cerr << "plivon: 'migrate' is not available in this build\n";
    return 2;
}

}  // namespace plivon::cli
