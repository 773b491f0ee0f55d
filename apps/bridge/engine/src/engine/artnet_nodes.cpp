#include "engine/artnet_nodes.hpp"

#include <algorithm>
#include <tuple>

namespace plivon {

namespace {

bool fresh(const ArtNetNodeSeen& n, std::uint64_t now_ms) {
    return now_ms < n.last_seen_ms || now_ms - n.last_seen_ms < ArtNetNodes::kForgetAfterMs;
}

void merge_sorted(std::vector<std::uint16_t>& into, const std::vector<std::uint16_t>& more) {
    into.insert(into.end(), more.begin(), more.end());
    std::sort(into.begin(), into.end());
    into.erase(std::unique(into.begin(), into.end()), into.end());
}

}  // namespace

void ArtNetNodes::forget_old(std::uint64_t now_ms) {
    std::erase_if(replies_, [&](const auto& entry) { return !fresh(entry.second, now_ms); });
}

bool ArtNetNodes::take(const ArtPollReply& reply, Ipv4 from, std::string_view iface, std::uint64_t now_ms) {
    // The address a node gives for itself is where controllers send to; a node that leaves it
    // empty is named by where its reply came from.
    const Ipv4 address = reply.address == Ipv4{} ? from : reply.address;
    const Key key{address, reply.bind_index};
    auto it = replies_.find(key);
    if (it == replies_.end()) {
        if (replies_.size() >= kMaxReplies) forget_old(now_ms);
        if (replies_.size() >= kMaxReplies) return false;
        it = replies_.emplace(key, ArtNetNodeSeen{}).first;
    }
    ArtNetNodeSeen& n = it->second;
    n.name = reply.short_name;
    n.long_name = reply.long_name;
    n.address = address;
    n.iface = std::string(iface);
    n.outputs.clear();
    merge_sorted(n.outputs, reply.outputs);
    n.inputs.clear();
    merge_sorted(n.inputs, reply.inputs);
    n.last_seen_ms = now_ms;
    return true;
}

std::vector<ArtNetNodeSeen> ArtNetNodes::list(std::uint64_t now_ms) const {
    // One node sends one reply per group of four ports, told apart by bind index; the map's order
    // puts its root (lowest index) first, whose names and interface stand for the node.
    std::vector<ArtNetNodeSeen> out;
    for (const auto& [key, reply] : replies_) {
        if (!fresh(reply, now_ms)) continue;
        const auto same = std::find_if(out.begin(), out.end(), [&](const ArtNetNodeSeen& n) {
            return n.address == reply.address && n.name == reply.name;
        });
        if (same == out.end()) {
            out.push_back(reply);
            continue;
        }
        merge_sorted(same->outputs, reply.outputs);
        merge_sorted(same->inputs, reply.inputs);
        same->last_seen_ms = std::max(same->last_seen_ms, reply.last_seen_ms);
    }
    std::sort(out.begin(), out.end(), [](const ArtNetNodeSeen& a, const ArtNetNodeSeen& b) {
        return std::tie(a.address, a.name) < std::tie(b.address, b.name);
    });
    return out;
}

}  // namespace plivon
