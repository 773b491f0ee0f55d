#pragma once
// What the engine itself puts on the wire, so that its receivers never take it back in: sACN
// multicast loops back to the host and an Art-Net broadcast is always delivered to its sender, and
// a route fed by its own output would never fail over and would decay at any level below full.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "proto/net.hpp"
#include "proto/sacn.hpp"

namespace plivon {

// The (address, port) of the engine's sending sockets. The worker adds and removes them when its
// emitters make or close a socket; receivers keep a copy and look again only when the generation
// moves, so a datagram costs them one atomic load.
class OwnEndpoints {
public:
    void add(const UdpEndpoint& endpoint);
    void remove(const UdpEndpoint& endpoint);
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    std::vector<UdpEndpoint> snapshot() const;

private:
    mutable std::mutex mutex_;
    std::vector<UdpEndpoint> endpoints_;  // one per socket; a socket bound to no address has 0.0.0.0
    std::atomic<std::uint64_t> generation_{0};
};

// Two addresses compared as one word. Receivers compare a datagram's addresses with every group
// and sending socket they know, and comparing the arrays calls the library once per pair.
inline bool same_address(const Ipv4& a, const Ipv4& b) {
    std::uint32_t x, y;
    std::memcpy(&x, a.octets.data(), sizeof x);
    std::memcpy(&y, b.octets.data(), sizeof y);
    return x == y;
}

// The engine's own traffic as one receiving thread sees it.
struct OwnOutput {
    Cid cid{};                           // carried by every sACN packet the engine sends
    std::vector<UdpEndpoint> endpoints;  // the copy of OwnEndpoints this thread holds

    // A socket bound to no address sends from whichever address the system picks; its port alone
    // names it.
    bool sent(const UdpEndpoint& from) const;
};

}  // namespace plivon
