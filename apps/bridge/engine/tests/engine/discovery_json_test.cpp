// The discovery list as the view and `plivon discover --json` read it.
#include <gtest/gtest.h>

#include "engine/discovery_service.hpp"

namespace plivon {
namespace {

// Covers the sort order and the ages together: with now at 1000, the node seen at 400 is 600 ms
// old and the senders seen at 900 are 100 ms old.
TEST(DiscoveryJson, ListsNodesAsGivenAndSendersSortedWithAgesFromNow) {
    ArtNetNodeSeen node{"Node", "Node long", Ipv4{{10, 0, 0, 9}}, "eth0", {1, 2}, {3}, 400};
    SacnSenderSeen b{"Desk", {}, Ipv4{{10, 0, 0, 20}}, "eth1", {1, 7}, 900};
    b.cid = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    SacnSenderSeen a = b;
    // The two Desk senders differ only in the first identity byte, so the identity has to decide
    // their order once the names are equal.
    a.cid[0] = 0x00;
    // Seen at 1200, after now. Its age must come out as 0 and not as a wrapped unsigned number.
    SacnSenderSeen later{"Backup", {}, Ipv4{{10, 0, 0, 21}}, "", {}, 1200};
    EXPECT_EQ(discovery_json({node}, {b, later, a}, 1000),
              R"({"nodes":[{"name":"Node","long_name":"Node long","address":"10.0.0.9","interface":"eth0",)"
              R"("outputs":[1,2],"inputs":[3],"age_ms":600}],)"
              R"("senders":[{"name":"Backup","cid":"00000000-0000-0000-0000-000000000000","address":"10.0.0.21",)"
              R"("interface":"","universes":[],"age_ms":0},)"
              R"({"name":"Desk","cid":"00234567-89ab-cdef-0011-223344556677","address":"10.0.0.20","interface":"eth1",)"
              R"("universes":[1,7],"age_ms":100},)"
              R"({"name":"Desk","cid":"01234567-89ab-cdef-0011-223344556677","address":"10.0.0.20","interface":"eth1",)"
              R"("universes":[1,7],"age_ms":100}]})");
    EXPECT_EQ(discovery_json({}, {}, 0), R"({"nodes":[],"senders":[]})");
}

TEST(DiscoveryInterfaces, AreThoseOfTheArtNetSourcesAndOutputsOnce) {
    RoutingGraph g;
    // Each protocol gets its own interface name, so a wrongly included kind would show in the
    // result. The empty name and the repeated eth1 check that blanks are left out and duplicates
    // merged.
    for (const auto& [kind, iface] : std::vector<std::pair<SourceKind, std::string>>{
             {ArtNetKind{}, "eth1"}, {ArtNetKind{}, ""}, {SacnKind{}, "eth2"}, {Manet3Kind{}, "eth3"}, {ArtNetKind{}, "eth1"}})
        {
        Source s;
        s.id = std::uint32_t(g.sources.size() + 1);
        s.kind = kind;
        s.iface = iface;
        g.sources.push_back(s);
    }
    for (const auto& [kind, iface] : std::vector<std::pair<OutputKind, std::string>>{
             {OutputKind::art_net, "eth0"}, {OutputKind::sacn, "eth4"}, {OutputKind::art_net, "eth1"}}) {
        Output o;
        o.kind = kind;
        o.iface = iface;
        g.outputs.push_back(o);
    }
    // eth0 comes only from an output and eth1 from both sides. They are expected in sorted order,
    // although the sources with eth1 were added first.
    EXPECT_EQ(discovery_interfaces(g), (std::vector<std::string>{"eth0", "eth1"}));
}

}  // namespace
}  // namespace plivon
