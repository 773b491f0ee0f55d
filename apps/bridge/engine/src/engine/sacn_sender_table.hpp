#pragma once
// The sACN senders seen on the network, from their universe discovery packets. Pure: the caller
// passes the time and holds any lock.
//
// Senders announce every 10 s; one not heard for 30 s is gone. The table holds at most
// kMaxSenders senders and kMaxListed universes over all of them, so a flood of packets with new
// CIDs or long lists cannot grow it without bound: when full, a new sender is not taken until
// another ages out, and the senders already known (who keep announcing) stay listed.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/discovery_types.hpp"
#include "proto/sacn_discovery.hpp"

namespace plivon {

class SacnSenderTable {
public:
    static constexpr std::size_t kMaxSenders = 256;
    // Every universe once (63999) on two full networks' worth of senders: 256 KiB at most.
    static constexpr std::size_t kMaxListed = 131072;
    static constexpr std::uint64_t kTimeoutMs = 30'000;

    // One page from `address`, arrived on `iface` ("" when unknown). False when it was not taken
    // (table full).
    bool take(const SacnDiscoveryPage& page, Ipv4 address, const std::string& iface, std::uint64_t now_ms);
    // The senders heard within the time-out, sorted by name then CID; each one's universes are its
    // pages joined, ascending, without repeats, only valid data universes (1..63999).
    std::vector<SacnSenderSeen> list(std::uint64_t now_ms) const;
    // Forgets the senders not heard within the time-out.
    void age(std::uint64_t now_ms);
    std::size_t size() const { return senders_.size(); }
    std::size_t listed() const { return listed_; }

private:
    struct Sender {
        std::string name;
        Ipv4 address;
        std::string iface;
        std::uint8_t last_page = 0;
        std::map<std::uint8_t, std::vector<std::uint16_t>> pages;
        std::uint64_t last_seen_ms = 0;
    };
    std::size_t count(const Sender& s) const;
    void forget_pages(Sender& s);

    std::map<Cid, Sender> senders_;
    std::size_t listed_ = 0;  // universes held over all pages of all senders
};

}  // namespace plivon
