#pragma once
// The Art-Net nodes seen answering polls: a bounded table fed with ArtPollReply packets, aged by
// the time its caller passes in.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/ipv4.hpp"
#include "proto/artnet_poll.hpp"

namespace plivon {

struct ArtNetNodeSeen {
    std::string name;       // short name
    std::string long_name;
    Ipv4 address;
    std::string iface;      // where its last reply came in; "" when unknown
    std::vector<std::uint16_t> outputs;  // 15-bit port-addresses, ascending
    std::vector<std::uint16_t> inputs;
    std::uint64_t last_seen_ms = 0;
};

class ArtNetNodes {
public:
    // A node answers every 2.5 to 3 s while it is polled; after missing three polls it is gone.
    static constexpr std::uint64_t kForgetAfterMs = 10000;
    // Replies are counted per (address, bind index). A network of more is flooding: while the
    // table is full a new reply is dropped, so the nodes already listed stay until they age out.
    static constexpr std::size_t kMaxReplies = 256;

    // False when the reply was dropped because the table is full.
    bool take(const ArtPollReply& reply, Ipv4 from, std::string_view iface, std::uint64_t now_ms);
    // The nodes heard from within kForgetAfterMs, the replies of one address and short name joined
    // into one node; sorted by address, then name.
    std::vector<ArtNetNodeSeen> list(std::uint64_t now_ms) const;
    std::size_t size() const { return replies_.size(); }

private:
    struct Key {
        Ipv4 address;
        std::uint8_t bind_index = 0;
        auto operator<=>(const Key&) const = default;
    };
    void forget_old(std::uint64_t now_ms);

    std::map<Key, ArtNetNodeSeen> replies_;
};

}  // namespace plivon
