/*
 * Checks how address entries become an ordered interface list, a bind address with its broadcast,
 * and JSON text. Two tables feed hand-built entries to order_interfaces and iface_address, and the
 * second table also compares the two results with each other. The last test reads the real
 * interfaces of the machine, so it needs an IPv4 loopback called "lo".
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "proto/net.hpp"

namespace plivon {
namespace {

// The address must parse, because the result is dereferenced directly. The mask is a /24 until
// with_mask replaces it, and the broadcast keeps the default of AddrEntry.
AddrEntry v4(std::string name, const char* addr) {
    AddrEntry e;
    e.name = std::move(name);
    e.family = AddrEntry::Family::ipv4;
    e.addr = *Ipv4::parse(addr);
    e.netmask = *Ipv4::parse("255.255.255.0");
    return e;
}

// The loopback argument sets only the IPv6 flag, which lets a row show that this flag does not
// mark the interface's IPv4 address as loopback.
AddrEntry v6(std::string name, bool loopback = false) {
    AddrEntry e;
    e.name = std::move(name);
    e.family = AddrEntry::Family::ipv6;
    e.ipv6_loopback = loopback;
    return e;
}

AddrEntry link_layer(std::string name) {
    AddrEntry e;
    e.name = std::move(name);
    e.family = AddrEntry::Family::other;
    return e;
}

// Expected entries are marked as up, since the third member of IfaceInfo is the up flag.
IfaceInfo listed(std::string name, std::string ipv4, bool loopback = false) {
    return IfaceInfo{std::move(name), std::move(ipv4), true, loopback};
}

struct OrderRow {
    std::string what;
    std::vector<AddrEntry> entries;
    std::vector<IfaceInfo> expected;
};

class InterfaceOrder : public testing::TestWithParam<OrderRow> {};

// Whole lists are compared, so a missing, repeated or misplaced interface fails, and so does a
// wrong flag.
TEST_P(InterfaceOrder, ListsEachIpv4InterfaceOnceRealOnesFirst) {
    EXPECT_EQ(order_interfaces(GetParam().entries), GetParam().expected);
}

// Tests are named by row index because gtest names cannot contain the spaces and punctuation of
// the descriptions; inserting a row renames those after it. In the byte-wise row "Ethernet 2"
// leads because 'E' (0x45) is below 'e' (0x65), and "en10" precedes "en9" because '1' is below
// '9': digits are not compared as numbers.
INSTANTIATE_TEST_SUITE_P(
    Rows, InterfaceOrder,
    testing::Values(
        OrderRow{"empty list", {}, {}},
        OrderRow{"first IPv4 address of an interface wins",
                 {v4("eth0", "10.0.0.5"), v4("eth0", "10.0.0.6")},
                 {listed("eth0", "10.0.0.5")}},
        OrderRow{"IPv6-only and link-layer-only interfaces are left out",
                 {link_layer("eth1"), v6("eth1"), v6("wg0"), link_layer("eth0"), v4("eth0", "2.0.0.1")},
                 {listed("eth0", "2.0.0.1")}},
        OrderRow{"loopback last even when its name sorts first",
                 {v4("a-lo", "127.0.0.1"), v4("wlan0", "192.168.1.4"), v4("eth0", "10.1.1.1")},
                 {listed("eth0", "10.1.1.1"), listed("wlan0", "192.168.1.4"), listed("a-lo", "127.0.0.1", true)}},
        OrderRow{"names compare byte-wise: upper case before lower case",
                 {v4("eth0", "10.0.0.1"), v4("Ethernet 2", "10.0.0.2"), v4("en10", "10.0.0.3"), v4("en9", "10.0.0.4")},
                 {listed("Ethernet 2", "10.0.0.2"), listed("en10", "10.0.0.3"), listed("en9", "10.0.0.4"),
                  listed("eth0", "10.0.0.1")}},
        OrderRow{"several loopbacks keep name order after the others",
                 {v4("lo1", "127.0.0.2"), v4("lo0", "127.0.0.1"), v4("zz", "10.0.0.1")},
                 {listed("zz", "10.0.0.1"), listed("lo0", "127.0.0.1", true), listed("lo1", "127.0.0.2", true)}},
        OrderRow{"loopback is judged by the IPv4 address that is kept",
                 {v6("odd", true), v4("odd", "10.2.3.4"), v4("lo", "127.0.0.1"), v4("lo", "10.9.9.9")},
                 {listed("odd", "10.2.3.4"), listed("lo", "127.0.0.1", true)}},
        OrderRow{"entries of one interface need not be adjacent",
                 {v4("eth0", "10.0.0.1"), v4("eth1", "10.0.1.1"), v6("eth0"), v4("eth0", "10.0.0.2")},
                 {listed("eth0", "10.0.0.1"), listed("eth1", "10.0.1.1")}}),
    [](const testing::TestParamInfo<OrderRow>& i) { return "row" + std::to_string(i.index); });

AddrEntry with_mask(AddrEntry e, const char* mask, std::optional<const char*> broadcast = {}) {
    e.netmask = *Ipv4::parse(mask);
    if (broadcast) e.broadcast = *Ipv4::parse(*broadcast);
    return e;
}

// An empty expected value means that iface_address must find nothing.
struct AddressRow {
    std::string what;
    std::vector<AddrEntry> entries;
    std::string iface;
    std::optional<std::pair<const char*, const char*>> expected;  // address, broadcast
};

class InterfaceAddress : public testing::TestWithParam<AddressRow> {};

// The address an interface binds, joins and lists is the one its broadcast belongs to.
TEST_P(InterfaceAddress, FirstIpv4AddressWithItsSubnetBroadcast) {
    const auto got = iface_address(GetParam().entries, GetParam().iface);
    // Both sides must agree on presence before either is dereferenced below; rows that expect
    // nothing end at the return.
    ASSERT_EQ(got.has_value(), GetParam().expected.has_value());
    if (!got) return;
    EXPECT_EQ(got->addr.to_string(), GetParam().expected->first);
    EXPECT_EQ(got->broadcast.to_string(), GetParam().expected->second);
    // The same entries go through the listing as well, so the address shown for an interface
    // cannot drift from the one iface_address returns.
    const auto listed_as = order_interfaces(GetParam().entries);
    const auto it = std::find_if(listed_as.begin(), listed_as.end(),
                                 [&](const IfaceInfo& i) { return i.name == GetParam().iface; });
    ASSERT_NE(it, listed_as.end());
    EXPECT_EQ(it->ipv4, GetParam().expected->first);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, InterfaceAddress,
    testing::Values(
        AddressRow{"configured broadcast", {with_mask(v4("x", "2.0.0.7"), "255.0.0.0", "2.255.255.255")}, "x",
                   std::pair{"2.0.0.7", "2.255.255.255"}},
        AddressRow{"none configured: the library reports the address itself",
                   {with_mask(v4("x", "10.2.0.1"), "255.255.255.0", "10.2.0.1")}, "x",
                   std::pair{"10.2.0.1", "10.2.0.255"}},
        AddressRow{"none reported at all", {with_mask(v4("x", "172.16.5.4"), "255.255.0.0")}, "x",
                   std::pair{"172.16.5.4", "172.16.255.255"}},
        AddressRow{"a zero broadcast is none", {with_mask(v4("x", "10.2.0.1"), "255.255.255.0", "0.0.0.0")}, "x",
                   std::pair{"10.2.0.1", "10.2.0.255"}},
        AddressRow{"a /32 has no subnet to broadcast to",
                   {with_mask(v4("x", "10.2.0.1"), "255.255.255.255", "10.2.0.1")}, "x",
                   std::pair{"10.2.0.1", "255.255.255.255"}},
        AddressRow{"two addresses: the first, with its own broadcast",
                   {v6("x"), with_mask(v4("x", "10.2.0.1"), "255.255.255.0", "10.2.0.1"),
                    with_mask(v4("x", "192.168.7.1"), "255.255.255.0", "192.168.7.255")},
                   "x", std::pair{"10.2.0.1", "10.2.0.255"}},
        AddressRow{"no IPv4 address", {v6("x"), link_layer("x")}, "x", std::nullopt},
        AddressRow{"no such interface", {v4("x", "10.0.0.1")}, "y", std::nullopt},
        AddressRow{"no name", {v4("", "10.0.0.1")}, "", std::nullopt}),
    [](const testing::TestParamInfo<AddressRow>& i) { return "row" + std::to_string(i.index); });

TEST(InterfacesJson, CompactArrayWithKeysInOrder) {
    // The third entry covers a quote that must be escaped and a missing address that must become
    // null, not an empty string.
    const std::vector<IfaceInfo> list = {listed("eth0", "192.168.1.10"), listed("lo", "127.0.0.1", true),
                                         IfaceInfo{"x\"y", std::nullopt, true, false}};
    EXPECT_EQ(interfaces_json(list),
              R"([{"name":"eth0","ipv4":"192.168.1.10","up":true,"loopback":false},)"
              R"({"name":"lo","ipv4":"127.0.0.1","up":true,"loopback":true},)"
              R"({"name":"x\"y","ipv4":null,"up":true,"loopback":false}])");
    EXPECT_EQ(interfaces_json({}), "[]");
}

TEST(SystemInterfaces, LoopbackIsListedLastAndResolves) {
    const std::vector<IfaceInfo> list = list_interfaces();
    ASSERT_FALSE(list.empty()) << "no IPv4 interface found on this machine";
    // Holds only if loopbacks sort after the other interfaces in the real list too.
    EXPECT_TRUE(list.back().loopback);
    for (const IfaceInfo& i : list) {
        EXPECT_TRUE(i.up);
        ASSERT_TRUE(i.ipv4.has_value()) << i.name;
        EXPECT_TRUE(Ipv4::parse(*i.ipv4).has_value()) << *i.ipv4;
    }
    EXPECT_EQ(ipv4_addr_of("lo"), Ipv4::parse("127.0.0.1"));
    EXPECT_FALSE(ipv4_addr_of(""));
    EXPECT_FALSE(ipv4_addr_of("no-such-if0"));
    // Names match by exact case, so "LO" must not find "lo".
    EXPECT_FALSE(ipv4_addr_of("LO"));
    // Reading the text back with a JSON parser checks that it is well formed for whatever names
    // this machine has.
    const auto json = nlohmann::json::parse(interfaces_json(list));
    ASSERT_TRUE(json.is_array());
    EXPECT_EQ(json.back()["name"], list.back().name);
}

}  // namespace
}  // namespace plivon
