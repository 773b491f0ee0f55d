// plivon discover [--seconds N] [--json] [--interface NAME]: polls for Art-Net nodes and listens
// for sACN senders for a few seconds, then lists what answered, as a table or as the same JSON the
// window's discovery list reads.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "cli/commands.hpp"
#include "engine/discovery_service.hpp"
#include "proto/net.hpp"

namespace plivon::cli {

namespace {

// Reads the arguments, picks the interfaces, keeps asking the process-wide discovery service for
// them until the time is up, then prints one snapshot of what it holds. Bad arguments end the run
// with status 2 before the service is touched; finding nothing still returns 0. The helpers above
// the command only turn values into text: number lists into ranges, time stamps into ages, and
// rows of cells into aligned columns.
constexpr const char* kUsage = "Usage: plivon discover [--seconds N] [--json] [--interface NAME]\n";

// "1-4, 9, 12-13"; "-" for none.
std::string ranges(const std::vector<std::uint16_t>& list) {
    if (list.empty()) return "-";
    std::string out;
    // Each pass takes one run of consecutive numbers, so the list has to be ascending to collapse
    // fully. For 1, 2, 3, 9 the first pass stops with j at 2 and writes "1-3", and the next starts
    // at index 3 and writes "9".
    for (std::size_t i = 0; i < list.size();) {
        std::size_t j = i;
        while (j + 1 < list.size() && list[j + 1] == list[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(list[i]);
        if (j > i) out += "-" + std::to_string(list[j]);
        i = j + 1;
    }
    return out;
}

std::string seconds_ago(std::uint64_t now_ms, std::uint64_t seen_ms) {
    // The subtraction is unsigned, so a time stamp later than now would wrap to a huge age; it
    // counts as 0 instead. Tenths are cut, not rounded: 1290 ms gives 12 and prints as 1.2.
    const std::uint64_t tenths = (now_ms > seen_ms ? now_ms - seen_ms : 0) / 100;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s ago";
}

// The first row sets the number of columns, so rows must not be empty and no later row may be
// longer than the first.
void print_table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
    for (const auto& row : rows) {
        std::string line = " ";
        for (std::size_t i = 0; i < row.size(); ++i)
            line += " " + row[i] + (i + 1 < row.size() ? std::string(width[i] - row[i].size() + 1, ' ') : "");
        std::cout << line << "\n";
    }
}

}  // namespace

int run_discover(const Args& args) {
    bool json = false;
    int seconds = 3;
    std::string only;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--seconds" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seconds);
            // The end check refuses trailing text such as "5s". A number too large for int leaves
            // seconds at its default, so only ec reveals it.
            if (ec != std::errc() || end != v.data() + v.size() || seconds < 1 || seconds > 3600) {
                std::cerr << "plivon: discover: --seconds takes a whole number from 1 to 3600, not '" << v << "'\n"
                          << kUsage;
                return 2;
            }
        } else if (a == "--interface" && i + 1 < args.size()) {
            only = args[++i];
        } else {
            std::cerr << "plivon: discover: unknown argument '" << a << "'\n" << kUsage;
            return 2;
        }
    }

    const auto entries = read_address_entries();
    std::vector<std::string> ifaces;
    if (!only.empty()) {
        // A named interface without an address is refused here rather than waited on in vain.
        if (!iface_address(entries, only)) {
            std::cerr << "plivon: discover: interface '" << only << "' has no IPv4 address (see plivon interfaces)\n";
            return 2;
        }
        ifaces.push_back(only);
    } else {
        for (const IfaceInfo& i : order_interfaces(entries))
            if (i.up && i.ipv4) ifaces.push_back(i.name);
    }

    DiscoveryService& discovery = *DiscoveryService::process();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        discovery.want(ifaces);
        // Sleeps at most half a second between requests and shortens the last sleep to end at the
        // deadline; a remainder already below zero returns at once.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(500), until - std::chrono::steady_clock::now()));
    }
    auto nodes = discovery.nodes();
    auto senders = discovery.senders();
    const std::uint64_t now = discovery.now_ms();
    // Filtering comes before the output format is chosen, so JSON and tables agree. Entries with
    // no interface name are dropped too.
    if (!only.empty()) {
        std::erase_if(nodes, [&](const ArtNetNodeSeen& n) { return n.iface != only; });
        std::erase_if(senders, [&](const SacnSenderSeen& s) { return s.iface != only; });
    }
    if (json) {
        std::cout << discovery_json(nodes, senders, now) << "\n";
        return 0;
    }

    std::cout << "Art-Net nodes: " << nodes.size() << "\n";
    if (!nodes.empty()) {
        std::vector<std::vector<std::string>> rows = {{"ADDRESS", "INTERFACE", "NAME", "OUTPUTS", "INPUTS", "SEEN"}};
        for (const ArtNetNodeSeen& n : nodes)
            rows.push_back({n.address.to_string(), n.iface.empty() ? "-" : n.iface, n.name, ranges(n.outputs),
                            ranges(n.inputs), seconds_ago(now, n.last_seen_ms)});
        print_table(rows);
    }
    // The cid breaks ties, so senders sharing a name keep a steady order between runs. JSON has
    // already returned and keeps the service's order.
    std::sort(senders.begin(), senders.end(),
              [](const SacnSenderSeen& a, const SacnSenderSeen& b) { return std::tie(a.name, a.cid) < std::tie(b.name, b.cid); });
    std::cout << "sACN senders: " << senders.size() << "\n";
    if (!senders.empty()) {
        std::vector<std::vector<std::string>> rows = {{"ADDRESS", "INTERFACE", "NAME", "UNIVERSES", "SEEN"}};
        for (const SacnSenderSeen& s : senders)
            rows.push_back({s.address.to_string(), s.iface.empty() ? "-" : s.iface, s.name, ranges(s.universes),
                            seconds_ago(now, s.last_seen_ms)});
        print_table(rows);
    }
    return 0;
}

}  // namespace plivon::cli
