#include <iostream>

#include "cli/commands.hpp"

namespace plivon::cli {

int run_interfaces(const Args&) {
    std::cerr << "plivon: 'interfaces' is not available in this build\n";
    return 2;
}

}  // namespace plivon::cli
