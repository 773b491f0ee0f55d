/*
 * Keeps a locked list of sending sockets whose changes move a counter, and matches a datagram's
 * sender against a thread's copy of it.
 */
#include "engine/own_output.hpp"

#include <algorithm>

namespace plivon {

void OwnEndpoints::add(const UdpEndpoint& endpoint) {
    std::lock_guard lock(mutex_);
    endpoints_.push_back(endpoint);
    // Moved after the list changes, so a reader that loads the number first never pairs it with an
    // older list.
    generation_.fetch_add(1, std::memory_order_release);
}

void OwnEndpoints::remove(const UdpEndpoint& endpoint) {
    std::lock_guard lock(mutex_);
    const auto it = std::find(endpoints_.begin(), endpoints_.end(), endpoint);
    if (it == endpoints_.end()) return;
    // One entry goes per call; an equal one added for another socket stays.
    endpoints_.erase(it);
    generation_.fetch_add(1, std::memory_order_release);
}

std::vector<UdpEndpoint> OwnEndpoints::snapshot() const {
    std::lock_guard lock(mutex_);
    return endpoints_;
}

bool OwnOutput::sent(const UdpEndpoint& from) const {
    return std::any_of(endpoints.begin(), endpoints.end(), [&](const UdpEndpoint& e) {
        return e.port == from.port && (same_address(e.addr, from.addr) || same_address(e.addr, Ipv4{}));
    });
}

}  // namespace plivon
