// Sources sharing a UDP port on loopback: each gets exactly the traffic it asked for, whatever
// else listens on the port or joins groups on the host, and a tap edit takes effect at once.
#include <gtest/gtest.h>

#include <set>

#include "engine/capture.hpp"
#include "engine_test_support.hpp"
#include "listen_socket.hpp"
#include "proto/net.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;

const Cid kConsole = make_cid(0x0A0B0C0D0E0F0001ull);

std::vector<std::uint8_t> sacn_bytes(std::uint16_t universe, std::uint8_t level) {
    static std::uint8_t sequence = 0;  // one console numbers its packets; receivers drop repeats
    auto d = build_e131(universe, frame_of(level), ++sequence, kConsole, 100);
    return {d.begin(), d.end()};
}

std::vector<std::uint8_t> art_bytes(std::uint16_t universe, std::uint8_t level) {
    auto d = build_art_dmx(universe, 1, frame_of(level));
    return {d.begin(), d.end()};
}

struct SharedPort : ::testing::Test, CaptureRig {
    std::uint16_t port = free_port();
    SendSocket out = *make_send_socket("lo");

    void TearDown() override { stop_all_captures(captures); }

    void run(const std::vector<Source>& sources) {
        RoutingGraph graph;
        graph.sources = sources;
        sync_captures(graph, captures, tables, true, context);
    }
    void to_group(std::uint16_t universe, std::uint8_t level) {
        out.send_to(sacn_group(universe), port, sacn_bytes(universe, level));
    }
    bool holds(std::uint32_t source, unsigned slot, std::uint8_t level) const {
        return newest(*tables.at(source), slot) == frame_of(level);
    }
    // (source, wire) of every discovery so far.
    std::set<std::pair<std::uint32_t, std::uint16_t>> discovered() {
        std::set<std::pair<std::uint32_t, std::uint16_t>> out;
        while (auto d = discoveries.second.try_recv()) out.emplace(d->source, d->wire);
        return out;
    }
};

TEST_F(SharedPort, SacnSourcesGetOnlyTheGroupsTheyJoinedThemselves) {
    run({sacn_source(1, {1}, "lo", port), sacn_source(2, {2}, "lo", port)});
    // Another program on the host listens to universe 3.
    auto other_program = make_listen_socket("lo", free_port(), {sacn_group(3)});
    ASSERT_TRUE(other_program);

    // Each source's own universe goes last, so a source that took the others would hold their
    // levels or have given them its first slot.
    ASSERT_TRUE(eventually([&] {
        to_group(3, 30);
        to_group(2, 20);
        to_group(1, 10);
        return holds(1, 0, 10) && holds(2, 0, 20);
    }));
    to_group(1, 11);
    ASSERT_TRUE(eventually([&] { return holds(1, 0, 11); }));
    const std::set<std::pair<std::uint32_t, std::uint16_t>> expected = {{1, 1}, {2, 2}};
    EXPECT_EQ(discovered(), expected);
}

TEST_F(SharedPort, EveryArtNetSourceOfThePortGetsEveryConsole) {
    run({artnet_source(1, "lo", port), artnet_source(2, "lo", port)});
    // Consoles differ by their address and port; the system spreads such senders over the sockets
    // of a shared port.
    constexpr std::uint16_t kConsoles = 12;
    std::vector<SendSocket> consoles;
    for (std::uint16_t i = 0; i < kConsoles; ++i) consoles.push_back(*make_send_socket("lo"));

    EXPECT_TRUE(eventually([&] {
        for (std::uint16_t i = 0; i < kConsoles; ++i) consoles[i].send_to(kLoopback, port, art_bytes(i, 1));
        for (std::uint32_t source : {1u, 2u})
            for (unsigned slot = 0; slot < kConsoles; ++slot)
                if (tables[source]->stamp(slot) == 0) return false;
        return true;
    })) << "each source must receive every console, not a share of them";

    // A broadcast reaches both as well.
    const Ipv4 broadcast{{127, 255, 255, 255}};
    EXPECT_TRUE(eventually([&] {
        out.send_to(broadcast, port, art_bytes(100, 2));
        return tables[1]->stamp(kConsoles) != 0 && tables[2]->stamp(kConsoles) != 0;
    }));
}

TEST_F(SharedPort, ThirtyTwoUniversesArriveAndABroadcastCountsOnce) {
    std::vector<std::uint16_t> universes;
    for (std::uint16_t u = 1; u <= NU; ++u) universes.push_back(u);
    run({sacn_source(1, universes, "lo", port)});

    ASSERT_TRUE(eventually([&] {
        for (auto u : universes) to_group(u, 7);
        for (unsigned slot = 0; slot < NU; ++slot)
            if (tables[1]->stamp(slot) == 0) return false;
        return true;
    }));
    // Beyond twenty groups the port has a second socket, which sees broadcasts too.
    out.send_to(kLoopback, port, sacn_bytes(1, 8));
    ASSERT_TRUE(eventually([&] { return holds(1, 0, 8); }));
    const auto before = stats->packets.load();
    out.send_to(Ipv4{{127, 255, 255, 255}}, port, sacn_bytes(1, 9));
    out.send_to(kLoopback, port, sacn_bytes(2, 9));
    ASSERT_TRUE(eventually([&] { return holds(1, 0, 9) && holds(1, 1, 9); }));
    EXPECT_EQ(stats->packets.load(), before + 2);
}

// A console's burst, more datagrams than the reader takes in one call: each is delivered and
// counted, and the last one's level is what the source holds.
TEST_F(SharedPort, EveryDatagramOfABurstIsDelivered) {
    run({artnet_source(1, "lo", port)});
    out.send_to(kLoopback, port, art_bytes(0, 1));
    ASSERT_TRUE(eventually([&] { return holds(1, 0, 1); }));
    const auto before = stats->packets.load();
    constexpr int kBurst = 100;
    for (int i = 1; i <= kBurst; ++i) out.send_to(kLoopback, port, art_bytes(0, std::uint8_t(i + 1)));
    EXPECT_TRUE(eventually([&] { return stats->packets.load() == before + kBurst; }))
        << stats->packets.load() - before << " of " << kBurst;
    EXPECT_TRUE(holds(1, 0, kBurst + 1));
}

struct TapEditCase {
    const char* name;
    Source source;  // on "lo"; the port is set by the test
    std::uint16_t old_wire, new_wire;
};

void PrintTo(const TapEditCase& c, std::ostream* os) { *os << c.name; }

class TapEdit : public SharedPort, public ::testing::WithParamInterface<TapEditCase> {};

// Taps {old -> 0} are edited to {new -> 0} while the capture runs: slot 0 follows the new wire
// universe, and the old one is a newcomer that gets the next slot.
TEST_P(TapEdit, SlotMapFollowsTheEditedTaps) {
    const auto& c = GetParam();
    Source source = c.source;
    std::visit([&](auto& kind) { kind.port = port; }, static_cast<SourceKind::variant&>(source.kind));
    source.universe_map = {{c.old_wire, 0, true}};
    run({source});
    source.universe_map = {{c.new_wire, 0, true}};
    run({source});

    const bool sacn = std::holds_alternative<SacnKind>(source.kind);
    auto send = [&](std::uint16_t universe, std::uint8_t level) {
        if (sacn) to_group(universe, level);
        else out.send_to(kLoopback, port, art_bytes(universe, level));
    };
    EXPECT_TRUE(eventually([&] {
        send(c.old_wire, 11);
        send(c.new_wire, 33);
        return holds(1, 0, 33) && holds(1, 1, 11);
    }));
    const std::set<std::pair<std::uint32_t, std::uint16_t>> expected = {{1, c.old_wire}};
    EXPECT_EQ(discovered(), expected);
}

INSTANTIATE_TEST_SUITE_P(Capture, TapEdit,
                         ::testing::Values(TapEditCase{"art_net", artnet_source(1, "lo"), 0, 3},
                                           TapEditCase{"sacn", sacn_source(1, {1, 3}, "lo"), 1, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plivon
