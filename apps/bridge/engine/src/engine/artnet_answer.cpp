/*
 * Handles the Art-Net poll traffic that reaches a port. take() sorts a datagram by opcode, hands
 * replies to discovery, and lets a poll through to answer() only once it has passed the check for
 * our own senders and the rate limit in may_answer(). answer() gathers the announced universes of
 * the subscriptions that take the arrival, grouped by interface address, and sends the built
 * replies through the port's socket. The limiter's state and the reply counter are plain members
 * without a lock, so calls must stay on one thread.
 */
#include "engine/artnet_answer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/discovery_service.hpp"
#include "proto/artnet_poll.hpp"

namespace plivon {

namespace {

constexpr char kShortName[] = "Plivon";

// The buffer is zeroed and gethostname gets one byte less than its size, so the name ends in a
// zero even if it is cut.
std::string host_name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace

PollAnswers::PollAnswers(std::shared_ptr<DiscoveryService> discovery) : discovery_(std::move(discovery)) {
    const std::string host = host_name();
    long_name_ = host.empty() ? "Plivon DMX router" : "Plivon DMX router on " + host;
}

bool PollAnswers::take(std::span<const std::uint8_t> bytes, const Arrival& arrival, const Subscribers& subs,
                       const OwnOutput& own, int fd, std::uint64_t now_ms) {
    const auto opcode = art_net_opcode(bytes);
    if (opcode == kOpPollReply) {
        if (discovery_) discovery_->take_datagram(bytes, arrival);
        return true;
    }
    if (opcode != kOpPoll) return false;
    // Polls recognised as our own are taken without an answer; returning true still keeps them off
    // the data path.
    if (own.sent(arrival.from) || (discovery_ && discovery_->own_poll(arrival.from))) return true;
    if (!may_answer(arrival.from.addr, now_ms)) return true;
    answer(bytes, arrival, subs, fd);
    return true;
}

bool PollAnswers::may_answer(Ipv4 poller, std::uint64_t now_ms) {
    // The window opens with a poll, not on whole clock seconds: one opened at 5000 counts polls up
    // to 5999, and a poll at 6000 opens the next.
    if (now_ms - second_start_ >= 1000 || now_ms < second_start_) {
        second_start_ = now_ms;
        answers_this_second_ = 0;
    }
    if (answers_this_second_ >= kAnswersPerSecond) return false;
    const auto it = answered_.find(poller);
    // A refused poll leaves the stamp alone, so a poller sending every 400 ms is answered at 0 and
    // again at 1200.
    if (it != answered_.end() && now_ms >= it->second && now_ms - it->second < kPerPollerEveryMs) return false;
    if (it == answered_.end() && answered_.size() >= kPollersKept) {
        // The poller answered longest ago makes room; it is answered again when it polls.
        answered_.erase(std::min_element(answered_.begin(), answered_.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; }));
    }
    answered_[poller] = now_ms;
    ++answers_this_second_;
    return true;
}

void PollAnswers::answer(std::span<const std::uint8_t> bytes, const Arrival& arrival, const Subscribers& subs,
                         int fd) {
    const auto poll = parse_art_poll(bytes);
    if (!poll) return;
    // The sources on one interface answer as one node: one set of bind indexes per address.
    struct Node {
        MacAddress mac{};
        std::vector<std::uint16_t> universes;
    };
    std::map<Ipv4, Node> nodes;
    for (const auto& s : subs) {
        if (s->announced.empty() || !s->takes(arrival)) continue;
        // A subscription without an address of its own answers under the address the poll came in
        // on.
        const Ipv4 address = s->iface_addr == Ipv4{} ? arrival.local : s->iface_addr;
        Node& node = nodes[address];
        node.mac = s->mac;
        for (std::uint16_t u : s->announced)
            if (poll->covers(u)) node.universes.push_back(u);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kArtNetPort);  // replies go to the Art-Net port, whatever port the poll left from
    to.sin_addr.s_addr = htonl(arrival.from.addr.to_host_u32());
    for (const auto& [address, node] : nodes) {
        const NodeIdentity identity{address, node.mac, kShortName, long_name_, "Plivon ok"};
        for (const auto& reply : build_art_poll_replies(identity, node.universes, count_))
            (void)::sendto(fd, reply.data(), reply.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                           sizeof to);
    }
    // Steps once per answered poll, so all replies to one poll carry the same count; after 9999 it
    // returns to 0.
    count_ = std::uint16_t((count_ + 1) % 10000);
}

}  // namespace plivon
