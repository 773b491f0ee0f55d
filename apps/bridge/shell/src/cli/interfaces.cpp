// plivon interfaces [--json]: the network interfaces sources and outputs can name, in the order
// the interface pickers offer them (real interfaces first, loopback last), each with the address
// and the broadcast address the engine uses on it.
#include <algorithm>
#include <iostream>
#include <string>

#include "cli/commands.hpp"
#include "proto/net.hpp"

namespace plivon::cli {

int run_interfaces(const Args& args) {
    bool json = false;
    for (const std::string& a : args) {
        if (a == "--json") {
            json = true;
        } else {
            std::cerr << "plivon: interfaces: unknown argument '" << a << "'\nUsage: plivon interfaces [--json]\n";
            return 2;
        }
    }
    const std::vector<AddrEntry> entries = read_address_entries();
    const std::vector<IfaceInfo> list = order_interfaces(entries);
    if (json) {
        std::cout << interfaces_json(list) << "\n";
        return 0;
    }
    if (list.empty()) {
        std::cerr << "plivon: no network interface with an IPv4 address was found\n";
        return 0;
    }
    std::size_t width = 0;
    for (const IfaceInfo& i : list) width = std::max(width, i.name.size());
    for (const IfaceInfo& i : list) {
        std::string line = i.name + std::string(width - i.name.size() + 2, ' ') + i.ipv4.value_or("");
        if (const auto address = iface_address(entries, i.name)) line += "  broadcast " + address->broadcast.to_string();
        if (i.loopback) line += "  loopback";
        std::cout << line << "\n";
    }
    return 0;
}

}  // namespace plivon::cli
