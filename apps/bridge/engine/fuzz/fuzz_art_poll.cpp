// ArtPoll and ArtPollReply arrive from anything on the network: neither parser may read past the
// datagram, an accepted reply describes at most four ports with printable names, and the ports
// of an accepted reply survive being announced again unchanged.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <span>
#include <vector>

#include "proto/artnet_poll.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto poll = plivon::parse_art_poll(bytes)) {
        if (size < 14 || size > 64) __builtin_trap();
        if (poll->targeted && (poll->target_bottom > poll->target_top || poll->target_top > 0x7FFF)) __builtin_trap();
    }
    const auto reply = plivon::parse_art_poll_reply(bytes);
    if (!reply) return 0;
    if (size < 207 || size > 512 || reply->outputs.size() > 4 || reply->inputs.size() > 4) __builtin_trap();
    for (const auto* name : {&reply->short_name, &reply->long_name})
        for (char c : *name)
            if (c < 0x20 || c > 0x7E) __builtin_trap();
    for (std::uint16_t u : reply->outputs)
        if (u > 0x7FFF) __builtin_trap();
    if (reply->outputs.empty()) return 0;
    const plivon::NodeIdentity node{reply->address, reply->mac, reply->short_name, reply->long_name, ""};
    const auto again = plivon::build_art_poll_replies(node, reply->outputs);
    std::vector<std::uint16_t> outputs;
    for (const auto& d : again) {
        const auto back = plivon::parse_art_poll_reply(d);
        if (!back) __builtin_trap();
        outputs.insert(outputs.end(), back->outputs.begin(), back->outputs.end());
    }
    std::vector<std::uint16_t> expected = reply->outputs;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    if (outputs != expected) __builtin_trap();
    return 0;
}
