// Sources on two interfaces of one port, in network namespaces the test makes: two veth links
// join a sending namespace to a receiving one, and nothing leaves them.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "engine/capture.hpp"
#include "engine_test_support.hpp"
#include "netns.hpp"
#include "proto/net.hpp"

namespace plivon {
namespace {

using namespace plivon::testing;

// tx: a1 10.77.1.1/24, a2 10.77.2.1/24; rx: b1 10.77.1.2/24, b2 10.77.2.2/24 (a1-b1 and a2-b2 are
// veth pairs). Deleting the namespaces removes the links.
class TwoLinks {
public:
    TwoLinks() {
        ok_ = tx_.ok() && rx_.ok();
        for (int i = 1; ok_ && i <= 2; ++i) {
            const std::string n = std::to_string(i);
            ok_ = tx_.ip("link add a" + n + " type veth peer name b" + n + " netns " + rx_.name()) &&
                  tx_.ip("addr add 10.77." + n + ".1/24 dev a" + n) && rx_.ip("addr add 10.77." + n + ".2/24 dev b" + n) &&
                  tx_.ip("link set a" + n + " up") && rx_.ip("link set b" + n + " up");
        }
    }
    bool ok() const { return ok_; }

    void in_tx(const std::function<void()>& body) const { tx_.in(body); }
    void in_rx(const std::function<void()>& body) const { rx_.in(body); }

private:
    NetNamespace tx_{"tx"}, rx_{"rx"};
    bool ok_ = false;
};

struct TwoInterfaces : ::testing::Test, CaptureRig {
    std::unique_ptr<TwoLinks> net;
    static constexpr std::uint16_t kPort = 40123;  // inside the namespaces only

    void SetUp() override {
        net = std::make_unique<TwoLinks>();
        if (!net->ok()) GTEST_SKIP() << "network namespaces cannot be made here (ip netns add / veth failed)";
    }
    void TearDown() override {
        if (net && net->ok()) net->in_rx([&] { stop_all_captures(captures); });
    }
    void run(const std::vector<Source>& sources) {
        RoutingGraph graph;
        graph.sources = sources;
        net->in_rx([&] { sync_captures(graph, captures, tables, true, context); });
    }
    // Sends out of interface a<link> of the sending namespace; one socket per link, as one console
    // per link would (a socket stays in the namespace it was made in).
    void send(int link, Ipv4 dst, const std::vector<std::uint8_t>& bytes) {
        auto& out = links[std::size_t(link - 1)];
        if (!out) net->in_tx([&] { out = make_send_socket("a" + std::to_string(link)); });
        ASSERT_TRUE(out);
        out->send_to(dst, kPort, bytes);
    }
    std::array<std::optional<SendSocket>, 2> links;
    bool holds(std::uint32_t source, unsigned slot, std::uint8_t level) const {
        return newest(*tables.at(source), slot) == frame_of(level);
    }
};

TEST_F(TwoInterfaces, SacnGroupIsTakenOnlyOnTheSourcesInterface) {
    run({sacn_source(1, {1}, "b1", kPort), sacn_source(2, {1}, "b2", kPort)});
    const Cid console = make_cid(5);
    auto universe1 = [&](std::uint8_t level) {
        auto d = build_e131(1, frame_of(level), 1, console, 100);
        return std::vector<std::uint8_t>(d.begin(), d.end());
    };
    // Both captures are up once each has taken something.
    ASSERT_TRUE(eventually([&] {
        send(1, sacn_group(1), universe1(1));
        send(2, sacn_group(1), universe1(1));
        return tables[1]->stamp(0) != 0 && tables[2]->stamp(0) != 0;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last of those are in

    const auto before = stats->packets.load();
    send(1, sacn_group(1), universe1(11));
    send(2, sacn_group(1), universe1(21));
    EXPECT_TRUE(eventually([&] { return holds(1, 0, 11) && holds(2, 0, 21); }));
    // A source that also took the other link's datagram would hold its level, and count it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(holds(1, 0, 11));
    EXPECT_TRUE(holds(2, 0, 21));
    EXPECT_EQ(stats->packets.load(), before + 2);
}

TEST_F(TwoInterfaces, ArtNetUnicastOnEitherInterfaceReachesEverySourceOfThePort) {
    run({artnet_source(1, "b1", kPort), artnet_source(2, "b2", kPort)});
    auto art = [](std::uint16_t universe) {
        auto d = build_art_dmx(universe, 1, frame_of(1));
        return std::vector<std::uint8_t>(d.begin(), d.end());
    };
    EXPECT_TRUE(eventually([&] {
        send(1, *Ipv4::parse("10.77.1.2"), art(1));
        send(2, *Ipv4::parse("10.77.2.2"), art(2));
        send(2, *Ipv4::parse("10.77.2.255"), art(3));
        for (std::uint32_t source : {1u, 2u})
            for (unsigned slot : {0u, 1u, 2u})
                if (tables[source]->stamp(slot) == 0) return false;
        return true;
    }));
}

}  // namespace
}  // namespace plivon
