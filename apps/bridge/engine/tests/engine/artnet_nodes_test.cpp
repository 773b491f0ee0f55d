// The node table: replies of one node joined, old nodes forgotten, a flood kept out.
#include "engine/artnet_nodes.hpp"

#include <gtest/gtest.h>

namespace plivon {
namespace {

// Builds an already parsed reply, so the table is tested without any packet bytes. `bind` tells
// apart several replies sent by one node.
ArtPollReply reply(Ipv4 address, std::string name, std::vector<std::uint16_t> outputs, std::uint8_t bind = 1,
                   std::vector<std::uint16_t> inputs = {}) {
    ArtPollReply r;
    r.address = address;
    r.short_name = std::move(name);
    r.long_name = r.short_name + " long";
    r.outputs = std::move(outputs);
    r.inputs = std::move(inputs);
    r.bind_index = bind;
    return r;
}

const Ipv4 kA{{10, 0, 0, 9}};
const Ipv4 kB{{10, 0, 0, 10}};
// Differs from both node addresses, so a test can tell the address a reply states from the one it
// was sent from.
const Ipv4 kFrom{{10, 0, 0, 99}};

TEST(ArtNetNodes, RepliesOfOneNodeAreJoinedAndTheListIsSorted) {
    ArtNetNodes t;
    EXPECT_TRUE(t.take(reply(kB, "Beta", {7}), kFrom, "eth1", 100));
    EXPECT_TRUE(t.take(reply(kA, "Alpha", {4, 5, 6, 7}, 1, {1}), kFrom, "eth0", 100));
    // Same address but bind index 2, so it adds to the first reply: {4, 5, 6, 7} and {8, 2} are
    // listed as one sorted set.
    EXPECT_TRUE(t.take(reply(kA, "Alpha", {8, 2}, 2), kFrom, "eth0", 150));
    // A second reply of the same bind index replaces the first.
    EXPECT_TRUE(t.take(reply(kB, "Beta", {3}), kFrom, "eth1", 200));
    const auto list = t.list(300);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "Alpha");
    EXPECT_EQ(list[0].long_name, "Alpha long");
    EXPECT_EQ(list[0].iface, "eth0");
    EXPECT_EQ(list[0].outputs, (std::vector<std::uint16_t>{2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(list[0].inputs, (std::vector<std::uint16_t>{1}));
    // The newest of the node's two replies counts, 150 and not 100.
    EXPECT_EQ(list[0].last_seen_ms, 150u);
    EXPECT_EQ(list[1].name, "Beta");
    // Universe 7 is gone because the later reply with bind index 1 took the place of the earlier
    // one.
    EXPECT_EQ(list[1].outputs, (std::vector<std::uint16_t>{3}));
}

TEST(ArtNetNodes, ANodeWithoutAnAddressIsNamedByWhereItsReplyCameFrom) {
    ArtNetNodes t;
    t.take(reply(Ipv4{}, "Quiet", {1}), kFrom, "", 0);
    ASSERT_EQ(t.list(0).size(), 1u);
    EXPECT_EQ(t.list(0)[0].address, kFrom);
}

TEST(ArtNetNodes, NodesAreForgottenTenSecondsAfterTheirLastReply) {
    ArtNetNodes t;
    t.take(reply(kA, "Alpha", {1}), kFrom, "eth0", 1000);
    // Pins the boundary: still listed one millisecond before the limit, gone exactly at it.
    EXPECT_EQ(t.list(1000 + ArtNetNodes::kForgetAfterMs - 1).size(), 1u);
    EXPECT_EQ(t.list(1000 + ArtNetNodes::kForgetAfterMs).size(), 0u);
}

TEST(ArtNetNodes, AFloodOfRepliesNeitherGrowsTheTableNorPushesOutKnownNodes) {
    ArtNetNodes t;
    t.take(reply(kA, "Alpha", {1}), kFrom, "eth0", 0);
    for (std::uint32_t i = 0; i < 5000; ++i) {
        const Ipv4 fake = Ipv4::from_host_u32(0x0A010000u + i);
        t.take(reply(fake, "Flood", {1}, std::uint8_t(i)), fake, "eth0", 100);
    }
    // The full table includes Alpha's entry, which was there before the flood.
    EXPECT_EQ(t.size(), ArtNetNodes::kMaxReplies);
    // The node known before the flood stays, and keeps being refreshed.
    EXPECT_TRUE(t.take(reply(kA, "Alpha", {1}), kFrom, "eth0", 5000));
    // Once the flood's entries age out a new node finds room again.
    EXPECT_FALSE(t.take(reply(kB, "Beta", {1}), kFrom, "eth1", 5000));
    // The flood was seen at 100 and expires at exactly this time. Alpha was refreshed at 5000, so
    // it survives and the list holds Alpha and Beta.
    EXPECT_TRUE(t.take(reply(kB, "Beta", {1}), kFrom, "eth1", 100 + ArtNetNodes::kForgetAfterMs));
    EXPECT_EQ(t.list(100 + ArtNetNodes::kForgetAfterMs).size(), 2u);
}

}  // namespace
}  // namespace plivon
