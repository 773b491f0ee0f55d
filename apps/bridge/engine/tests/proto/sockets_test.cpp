// Real UDP sockets, on the loopback interface only.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "listen_socket.hpp"
#include "proto/net.hpp"
#include "proto/sacn.hpp"

namespace plivon {
namespace {

// parse returns an optional; the address is a literal that parses, so it is dereferenced without a
// check. Ipv4 values pass straight to send_to and are compared with arrival addresses.
const Ipv4 kLoopback = *Ipv4::parse("127.0.0.1");

// Binds to port 0, which makes the kernel pick an unused port, reads that port back and closes the
// socket so that the caller can bind it. Nothing holds the port after the return, so bind it soon.
std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The value starts at -1 so that a failed getsockopt returns something that none of the expected
// option values equals.
int int_option(int fd, int level, int name) {
    int v = -1;
    socklen_t len = sizeof v;
    EXPECT_EQ(::getsockopt(fd, level, name, &v, &len), 0);
    return v;
}

// Address and port stay in network byte order, so callers compare with htonl(...) or convert with
// ntohs.
sockaddr_in local_address(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return a;
}

// Receives until a datagram arrives; each call blocks at most the socket's 100 ms time-out.
std::optional<std::vector<std::uint8_t>> receive_one(ListenSocket& s, int attempts = 30) {
    std::vector<std::uint8_t> buf(2048);
    // With the default 30 attempts of 100 ms each, a datagram that never comes costs about 3 s
    // before the test fails.
    for (int i = 0; i < attempts; ++i) {
        if (auto n = s.receive(buf)) {
            // Cut to the received length so that tests compare whole datagrams. An empty datagram
            // gives an empty vector, which differs from the nullopt of a time-out.
            buf.resize(*n);
            return buf;
        }
    }
    return std::nullopt;
}

// Iterators do not convert to bytes, so the braces pick the iterator-pair constructor. A literal's
// closing null is not part of the view and is not sent.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and compile only
// in void functions.
SendSocket loopback_sender() {
    auto s = make_send_socket("lo");
    EXPECT_TRUE(s);
    return std::move(*s);
}

// Whether this machine delivers multicast looped back on the loopback interface at all, checked
// with plain sockets so a fault of ours cannot make the tests skip themselves.
bool loopback_multicast_delivers() {
    const std::uint16_t port = free_port();
    const int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int tx = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // 300 ms bounds the recv below, which would otherwise block forever on a machine that delivers
    // nothing.
    timeval tv{0, 300'000};
    ::setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ip_mreq m{};
    m.imr_multiaddr.s_addr = inet_addr("239.255.77.77");
    m.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    const bool joined = ::setsockopt(rx, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    // Names lo as the outgoing interface; without it the routing table would choose where the
    // multicast leaves.
    in_addr lo{htonl(INADDR_LOOPBACK)};
    ::setsockopt(tx, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
    // The port is already set in the same struct, so swapping in the group turns the bind address
    // into the destination.
    a.sin_addr = m.imr_multiaddr;
    char c = 'x';
    ::sendto(tx, &c, 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // After a failed join the && skips recv, so the answer comes without waiting for the time-out.
    const bool got = joined && ::recv(rx, &c, 1, 0) == 1;
    ::close(rx);
    ::close(tx);
    return got;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which
// must be the test body itself. It is needed before group traffic is expected, not for unicast
// tests.
#define REQUIRE_LOOPBACK_MULTICAST()                                                                     \
    if (!loopback_multicast_delivers())                                                                  \
    GTEST_SKIP() << "multicast sent on the loopback interface is not delivered back on this machine " \
                    "(no membership possible on lo)"

// The parameter is the broadcast flag handed to make_listen_socket.
class ListenSocketOptions : public testing::TestWithParam<bool> {};

TEST_P(ListenSocketOptions, SharedWildcardBindBlockingWithA100msTimeout) {
    const bool broadcast = GetParam();
    const std::uint16_t port = free_port();
    auto s = make_listen_socket("lo", port, {}, broadcast);
    ASSERT_TRUE(s);
    const int fd = s->fd();
    EXPECT_EQ(int_option(fd, SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_EQ(int_option(fd, SOL_SOCKET, SO_REUSEPORT), 1);
    EXPECT_EQ(int_option(fd, SOL_SOCKET, SO_BROADCAST), broadcast ? 1 : 0);
    timeval tv{};
    socklen_t len = sizeof tv;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
    // Seconds and microseconds are joined into milliseconds: 0 * 1000 + 100000 / 1000 = 100.
    EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, 100);
    // The descriptor must stay blocking: with O_NONBLOCK set, recv would return at once and
    // SO_RCVTIMEO would have no effect.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    const sockaddr_in a = local_address(fd);
    EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_EQ(ntohs(a.sin_port), port);
}

// Bool() yields false and true, so the test above runs once without SO_BROADCAST and once with it.
INSTANTIATE_TEST_SUITE_P(BroadcastOnOrOff, ListenSocketOptions, testing::Bool());

TEST(ListenSocket, ReceiveTimeOutReturnsNothing) {
    auto s = make_listen_socket("lo", free_port(), {});
    ASSERT_TRUE(s);
    std::vector<std::uint8_t> buf(2048);
    // Nothing is sent, so recv waits its 100 ms, fails, and receive turns that into an empty
    // optional.
    EXPECT_FALSE(s->receive(buf));
}

TEST(ListenSocket, UnicastArrivesWhateverTheInterfaceName) {
    // The name only decides the local address for joining groups. The bind is to the wildcard and
    // a failed join is ignored, so unicast must arrive for a real, an empty and an unknown
    // interface alike.
    for (const char* iface : {"lo", "", "no-such-if0"}) {
        const std::uint16_t port = free_port();
        auto s = make_listen_socket(iface, port, {sacn_group(1)});
        ASSERT_TRUE(s) << iface;
        ASSERT_TRUE(loopback_sender().send_to(kLoopback, port, bytes("hello")));
        EXPECT_EQ(receive_one(*s), bytes("hello")) << "interface '" << iface << "'";
    }
}

TEST(ListenSocket, BindFailureIsReported) {
    // A socket that does not share its port keeps everyone else off it.
    const int owner = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Address and port stay zero, so the kernel picks the port. No reuse option is set on this
    // socket; Linux shares a port only when both sockets ask for it, so the second bind fails.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ASSERT_EQ(::bind(owner, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::uint16_t port = ntohs(local_address(owner).sin_port);
    EXPECT_FALSE(make_listen_socket("lo", port, {}));
    ::close(owner);
}

TEST(ListenSocket, TwoSocketsSharingAPortBothReceiveGroupTraffic) {
    REQUIRE_LOOPBACK_MULTICAST();
    const std::uint16_t port = free_port();
    const Ipv4 group = sacn_group(7);
    auto first = make_listen_socket("lo", port, {group});
    auto second = make_listen_socket("lo", port, {group});
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // The kernel hands a multicast datagram to each matching member socket. A unicast one would
    // reach just one of the two sharing the port.
    ASSERT_TRUE(loopback_sender().send_to(group, port, bytes("to both")));
    EXPECT_EQ(receive_one(*first), bytes("to both"));
    EXPECT_EQ(receive_one(*second), bytes("to both"));
}

TEST(ListenSocket, FailedJoinLeavesTheSocketReceiving) {
    REQUIRE_LOOPBACK_MULTICAST();
    const std::uint16_t port = free_port();
    const Ipv4 not_a_group = *Ipv4::parse("10.1.2.3");
    auto s = make_listen_socket("lo", port, {not_a_group, sacn_group(9), sacn_group(9)});
    ASSERT_TRUE(s);
    SendSocket tx = loopback_sender();
    ASSERT_TRUE(tx.send_to(kLoopback, port, bytes("unicast")));
    EXPECT_EQ(receive_one(*s), bytes("unicast"));
    // Groups after the failing (and the repeated) one are still joined.
    ASSERT_TRUE(tx.send_to(sacn_group(9), port, bytes("group")));
    EXPECT_EQ(receive_one(*s), bytes("group"));
}

TEST(ListenSocket, ReceivesAll32SacnUniversesDespiteThePerSocketMembershipLimit) {
    REQUIRE_LOOPBACK_MULTICAST();
    // Linux caps one socket at net.ipv4.igmp_max_memberships groups (20 unless changed); a full
    // sACN source joins 32.
    const std::uint16_t port = free_port();
    std::vector<Ipv4> groups;
    for (std::uint16_t u = 1; u <= 32; ++u) groups.push_back(sacn_group(u));
    // With the limit at 20, the 21st join reports ENOBUFS, so make_listen_socket opens an extra
    // socket and puts groups 21 to 32 on it.
    auto s = make_listen_socket("lo", port, groups);
    ASSERT_TRUE(s);

    SendSocket tx = loopback_sender();
    const Cid cid = make_cid(1);
    for (std::uint16_t u = 1; u <= 32; ++u) ASSERT_TRUE(tx.send_to(sacn_group(u), port, build_e131(u, Frame{}, 1, cid, 100)));

    std::set<std::uint16_t> universes;
    // Five attempts make about 500 ms of silence end the loop if datagrams are missing. The set
    // makes order and repeats irrelevant.
    while (auto d = receive_one(*s, 5)) {
        if (auto p = parse_e131(*d)) universes.insert(p->universe);
        if (universes.size() == 32) break;
    }
    std::set<std::uint16_t> all;
    for (std::uint16_t u = 1; u <= 32; ++u) all.insert(u);
    EXPECT_EQ(universes, all);
}

TEST(ListenSocket, MovedSocketKeepsItsMemberships) {
    REQUIRE_LOOPBACK_MULTICAST();
    const std::uint16_t port = free_port();
    std::vector<Ipv4> groups;
    // 32 groups again, so that under the default limit the last ones sit on an extra membership
    // socket and not on the main descriptor.
    for (std::uint16_t u = 101; u <= 132; ++u) groups.push_back(sacn_group(u));
    auto made = make_listen_socket("lo", port, groups);
    ASSERT_TRUE(made);
    ListenSocket s = std::move(*made);
    made.reset();  // the moved-from socket closes nothing
    // Universe 132 was joined last. If the move left the extra descriptors behind, made.reset()
    // would close them, the membership would end and this datagram would not arrive.
    ASSERT_TRUE(loopback_sender().send_to(sacn_group(132), port, bytes("last")));
    EXPECT_EQ(receive_one(s), bytes("last"));
}

TEST(SendSocket, BoundToTheInterfaceWithBroadcastAndMulticastTtl16) {
    auto s = make_send_socket("lo");
    ASSERT_TRUE(s);
    const int fd = s->fd();
    EXPECT_EQ(int_option(fd, SOL_SOCKET, SO_BROADCAST), 1);
    EXPECT_EQ(int_option(fd, IPPROTO_IP, IP_MULTICAST_TTL), 16);
    in_addr mif{};
    socklen_t len = sizeof mif;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &mif, &len), 0);
    EXPECT_EQ(mif.s_addr, htonl(INADDR_LOOPBACK));
    const sockaddr_in a = local_address(fd);
    EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    // A port other than 0 shows that the kernel assigned one at bind, before anything was sent.
    EXPECT_NE(a.sin_port, 0);
}

TEST(SendSocket, MissingInterfaceBindsTheWildcardAndStillSends) {
    for (const char* iface : {"", "no-such-if0"}) {
        auto s = make_send_socket(iface);
        ASSERT_TRUE(s) << iface;
        // With no interface address to bind, the source is left open and the kernel chooses it by
        // route for each destination.
        EXPECT_EQ(local_address(s->fd()).sin_addr.s_addr, htonl(INADDR_ANY)) << iface;
        const std::uint16_t port = free_port();
        auto rx = make_listen_socket("", port, {});
        ASSERT_TRUE(rx);
        ASSERT_TRUE(s->send_to(kLoopback, port, bytes("x")));
        EXPECT_EQ(receive_one(*rx), bytes("x"));
    }
}

TEST(SendSocket, ASocketThatFailedToOpenReportsNotSent) {
    SendSocket none;
    EXPECT_FALSE(none.send_to(kLoopback, 9, bytes("x")));
    SendBatch batch;
    batch.add(kLoopback, 9, bytes("x"));
    // The batch path must agree with send_to: nothing is counted as sent, and the queued datagram
    // at index 0 reads as not accepted.
    EXPECT_EQ(none.send(batch), 0u);
    EXPECT_FALSE(batch.accepted(0));
}

// More datagrams wait than one batch holds: every one is read, in order, each with where it went
// and where it came in, and one longer than a buffer is cut to it.
TEST(PortSocket, ReadsABurstLargerThanABatchWithEachDatagramsArrival) {
    const std::uint16_t port = free_port();
    auto rx = make_port_socket(port, true);
    ASSERT_TRUE(rx);
    SendSocket tx = loopback_sender();
    constexpr int kBurst = 70;
    for (int i = 0; i < kBurst; ++i) ASSERT_TRUE(tx.send_to(kLoopback, port, bytes("datagram " + std::to_string(i))));
    // 100 bytes against buffers of 64 below, to force the cut.
    const std::vector<std::uint8_t> long_one(100, 0xAB);
    ASSERT_TRUE(tx.send_to(kLoopback, port, long_one));

    ReceiveBatch batch(32, 64);
    std::vector<std::size_t> sizes;
    std::vector<std::vector<std::uint8_t>> got;
    // All 71 datagrams wait in the socket before the first read, so each call fills the batch
    // while it can: 32, 32, then the remaining 7. A return of 0 ends the loop.
    for (std::size_t n = 0; (n = rx->receive(batch)) != 0;) {
        sizes.push_back(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Arrival& a = batch.arrival(i);
            EXPECT_EQ(a.dst, kLoopback);
            EXPECT_TRUE(a.unicast());
            EXPECT_EQ(a.ifindex, iface_index("lo"));
            EXPECT_EQ(a.from, tx.local());
            // Copied out because the next receive call is given the same batch.
            got.emplace_back(batch.bytes(i).begin(), batch.bytes(i).end());
        }
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{32, 32, 7}));
    ASSERT_EQ(got.size(), std::size_t(kBurst + 1));
    for (int i = 0; i < kBurst; ++i) EXPECT_EQ(got[std::size_t(i)], bytes("datagram " + std::to_string(i)));
    EXPECT_EQ(got.back(), std::vector<std::uint8_t>(64, 0xAB));
}

// The system refuses a datagram to port 0 and one larger than UDP allows; those between and after
// still leave, in order, and the batch tells which went.
TEST(SendSocket, SendsABatchInOrderAndMarksWhatTheSystemRefused) {
    const std::uint16_t port = free_port();
    auto rx = make_listen_socket("lo", port, {});
    ASSERT_TRUE(rx);
    SendSocket tx = loopback_sender();
    SendBatch batch;
    batch.add(kLoopback, port, bytes("first"));
    batch.add(kLoopback, 0, bytes("to no port"));
    batch.add(kLoopback, port, bytes("second"));
    // 70000 bytes exceed the 65507 that fit in an IPv4 UDP datagram (65535 minus 20 for the IP
    // header and 8 for UDP).
    batch.add(kLoopback, port, std::vector<std::uint8_t>(70000, 1));
    batch.add(kLoopback, port, bytes("third"));
    EXPECT_EQ(tx.send(batch), 3u);
    const std::vector<bool> expected = {true, false, true, false, true};
    // Results are indexed by the order of add, so the refused datagrams 1 and 3 keep their places
    // between the accepted ones.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(batch.accepted(i), expected[i]) << "datagram " << i;
    EXPECT_EQ(receive_one(*rx), bytes("first"));
    EXPECT_EQ(receive_one(*rx), bytes("second"));
    EXPECT_EQ(receive_one(*rx), bytes("third"));

    // Cleared, the batch is used again from its start.
    batch.clear();
    batch.add(kLoopback, port, bytes("again"));
    EXPECT_EQ(tx.send(batch), 1u);
    EXPECT_EQ(receive_one(*rx), bytes("again"));
    // One attempt, about 100 ms, is enough here: it shows that clear dropped the five earlier
    // entries and none of them was sent twice.
    EXPECT_FALSE(receive_one(*rx, 1)) << "nothing else went";
}

}  // namespace
}  // namespace plivon
