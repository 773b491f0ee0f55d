/*
 * Polls for Art-Net nodes while somebody wants the lists, gathers the replies and renders nodes
 * and sACN senders as JSON. An ask through want() stamps the time and wakes the thread, whose loop
 * in run() sends poll rounds and reads replies until that stamp is too old, then sleeps. Replies
 * reach the node table either from take_datagram() or from the service's own socket, and
 * port_held() decides whether that socket may exist. One non-recursive mutex guards the shared
 * state: run() holds it except while waiting or during poll_round(), which takes it itself.
 */
#include "engine/discovery_service.hpp"

#include <net/if.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "proto/artnet_poll.hpp"

namespace plivon {

namespace {

// The datagrams read from the service's own socket between two looks; the rest wait in its queue
// (and the system drops what does not fit), so a flood costs a bounded share of this thread.
constexpr int kMaxReadsPerLook = 256;
constexpr auto kLookEvery = std::chrono::milliseconds(50);

// Gives an empty name for index 0 and for an interface that no longer exists.
std::string iface_name(unsigned ifindex) {
    char name[IF_NAMESIZE] = {};
    if (ifindex == 0 || ::if_indextoname(ifindex, name) == nullptr) return {};
    return name;
}

std::string cid_text(const std::array<std::uint8_t, 16>& cid) {
    // 32 hex digits, 4 hyphens and the terminating zero make 37.
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", cid[0],
                  cid[1], cid[2], cid[3], cid[4], cid[5], cid[6], cid[7], cid[8], cid[9], cid[10], cid[11], cid[12],
                  cid[13], cid[14], cid[15]);
    return out;
}

// Clamped because the subtraction is unsigned: seen at 1005 with now at 1000 gives 0, not a huge
// wrapped number.
std::uint64_t age(std::uint64_t now_ms, std::uint64_t seen_ms) { return now_ms > seen_ms ? now_ms - seen_ms : 0; }

}  // namespace

std::vector<std::string> discovery_interfaces(const RoutingGraph& graph) {
    std::vector<std::string> out;
    for (const Source& s : graph.sources)
        if (std::holds_alternative<ArtNetKind>(s.kind) && !s.iface.empty()) out.push_back(s.iface);
    for (const Output& o : graph.outputs)
        if (protocol_of(o.kind).discovery && !o.iface.empty()) out.push_back(o.iface);
    // unique() drops only neighbouring duplicates, so the sort has to come first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string discovery_json(const std::vector<ArtNetNodeSeen>& nodes, const std::vector<SacnSenderSeen>& senders,
                           std::uint64_t now_ms) {
    using nlohmann::ordered_json;
    ordered_json j = ordered_json::object();
    ordered_json& n = j["nodes"] = ordered_json::array();
    for (const ArtNetNodeSeen& node : nodes)
        n.push_back({{"name", node.name},
                     {"long_name", node.long_name},
                     {"address", node.address.to_string()},
                     {"interface", node.iface},
                     {"outputs", node.outputs},
                     {"inputs", node.inputs},
                     {"age_ms", age(now_ms, node.last_seen_ms)}});
    std::vector<SacnSenderSeen> sorted = senders;
    // The CID breaks ties, so senders sharing a name keep the same order from one answer to the
    // next.
    std::sort(sorted.begin(), sorted.end(), [](const SacnSenderSeen& a, const SacnSenderSeen& b) {
        return std::tie(a.name, a.cid) < std::tie(b.name, b.cid);
    });
    // Adding this key may move the members of an ordered_json, which live in a vector, so `n` must
    // not be used from here on.
    ordered_json& s = j["senders"] = ordered_json::array();
    for (const SacnSenderSeen& sender : sorted)
        s.push_back({{"name", sender.name},
                     {"cid", cid_text(sender.cid)},
                     {"address", sender.address.to_string()},
                     {"interface", sender.iface},
                     {"universes", sender.universes},
                     {"age_ms", age(now_ms, sender.last_seen_ms)}});
    // Names come off the wire: a byte that is not UTF-8 is replaced rather than failing the list.
    return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

const std::shared_ptr<DiscoveryService>& DiscoveryService::process() {
    static const std::shared_ptr<DiscoveryService> one = std::make_shared<DiscoveryService>();
    return one;
}

DiscoveryService::DiscoveryService() : start_(std::chrono::steady_clock::now()) {
    // Started in the body, once every member that run() touches has been initialised.
    thread_ = std::thread([this] { run(); });
}

DiscoveryService::~DiscoveryService() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that run() cannot test its wait condition, miss the change and
        // then sleep through the notification.
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t DiscoveryService::now_ms() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
}

void DiscoveryService::want(std::vector<std::string> ifaces) {
    std::sort(ifaces.begin(), ifaces.end());
    ifaces.erase(std::unique(ifaces.begin(), ifaces.end()), ifaces.end());
    std::erase(ifaces, std::string());
    {
        std::lock_guard lock(mutex_);
        ifaces_ = std::move(ifaces);
        // Renews the wanted window. If run() is already polling, its schedule stays as it is, so
        // frequent asks do not add polls.
        wanted_at_ = now_ms();
        listen_for_senders();
    }
    wake_.notify_all();
}

void DiscoveryService::take_datagram(std::span<const std::uint8_t> bytes, const Arrival& arrival) {
    if (art_net_opcode(bytes) != kOpPollReply) return;
    const auto reply = parse_art_poll_reply(bytes);
    if (!reply) return;
    const std::string iface = iface_name(arrival.ifindex);
    // Parsing and the interface lookup are done before locking, so the caller holds the mutex only
    // for the table update.
    std::lock_guard lock(mutex_);
    (void)nodes_.take(*reply, arrival.from.addr, iface, now_ms());
}

bool DiscoveryService::own_poll(const UdpEndpoint& from) const {
    std::lock_guard lock(mutex_);
    return std::find(own_polls_.begin(), own_polls_.end(), from) != own_polls_.end();
}

// Holds are counted: after two holds and one release the count is 1 and the service still keeps
// off the port. A release opens nothing itself; run() does that on a later pass once the count is
// 0.
void DiscoveryService::port_held(bool held) {
    std::lock_guard lock(mutex_);
    if (held) {
        ++held_;
        own_socket_.reset();
    } else if (held_ > 0) {
        --held_;
    }
}

std::vector<ArtNetNodeSeen> DiscoveryService::nodes() const {
    std::lock_guard lock(mutex_);
    return nodes_.list(now_ms());
}

std::vector<SacnSenderSeen> DiscoveryService::senders() const {
    SenderList list;
    {
        std::lock_guard lock(mutex_);
        if (!senders_) return sacn_ ? sacn_->list(now_ms()) : std::vector<SacnSenderSeen>{};
        // Copied so that the callback runs without the mutex and may call back into the service.
        list = senders_;
    }
    return list(now_ms());
}

void DiscoveryService::set_engine_cid(const Cid& cid) {
    std::lock_guard lock(mutex_);
    // Kept as well as passed on, since the listener may not exist until the first want().
    engine_cid_ = cid;
    if (sacn_) sacn_->ignore(cid);
}

void DiscoveryService::listen_for_senders() {
    const std::uint64_t now = now_ms();
    // Asks at 0, 10000 and 30000 ms start the listener at the first and the third only.
    if (sacn_ && sacn_started_ms_ && now - *sacn_started_ms_ < kRejoinSendersMs) return;
    if (!sacn_) {
        sacn_ = std::make_unique<SacnDiscoveryListener>(kSacnPort, [this] { return now_ms(); });
        if (engine_cid_) sacn_->ignore(*engine_cid_);
    }
    // Every interface: senders are listed wherever they are, not only where the project sends.
    (void)sacn_->start();
    sacn_started_ms_ = now;
}

void DiscoveryService::set_sender_list(SenderList list) {
    std::lock_guard lock(mutex_);
    senders_ = std::move(list);
}

std::string DiscoveryService::json() const {
    // Both calls lock the mutex themselves, so json() must not be called with it held.
    const auto n = nodes();
    const auto s = senders();
    return discovery_json(n, s, now_ms());
}

void DiscoveryService::poll_round(const std::vector<std::string>& ifaces) {
    // Sockets are made afresh each round, so a changed interface address is followed; the last
    // round's endpoints stay known, as their polls may still be looping back.
    const auto entries = read_address_entries();
    std::vector<UdpEndpoint> sent_from;
    const auto poll = build_art_poll();
    for (const std::string& iface : ifaces) {
        const auto address = iface_address(entries, iface);
        if (!address) continue;
        auto socket = make_send_socket(iface);
        if (!socket) continue;
        sent_from.push_back(socket->local());
        {
            std::lock_guard lock(mutex_);
            // Entered before the poll is sent, so own_poll() already knows the endpoint if the
            // broadcast loops straight back.
            own_polls_.push_back(socket->local());
        }
        (void)socket->send_to(address->broadcast, kArtNetPort, poll);
    }
    std::lock_guard lock(mutex_);
    // After rounds A and B the list is A+B; during C it grows to A+B+C, and here it shrinks to
    // B+C. last_round_ must be read before it is overwritten below.
    own_polls_ = last_round_;
    own_polls_.insert(own_polls_.end(), sent_from.begin(), sent_from.end());
    last_round_ = std::move(sent_from);
}

void DiscoveryService::read_own_socket() {
    // Called with the mutex held.
    if (!own_socket_) return;
    ReceiveBatch& batch = own_batch_;
    for (int read = 0; read < kMaxReadsPerLook;) {
        const std::size_t n = own_socket_->receive(batch);
        for (std::size_t k = 0; k < n; ++k) {
            const Arrival& a = batch.arrival(k);
            const std::span<const std::uint8_t> bytes = batch.bytes(k);
            if (art_net_opcode(bytes) != kOpPollReply) continue;
            const auto reply = parse_art_poll_reply(bytes);
            if (reply) (void)nodes_.take(*reply, a.from.addr, iface_name(a.ifindex), now_ms());
        }
        read += static_cast<int>(n);
        // A batch that is not full means the queue has been emptied for now.
        if (n < batch.capacity()) break;
    }
}

void DiscoveryService::run() {
    std::uint64_t next_poll = 0;
    std::unique_lock lock(mutex_);
    const auto wanted = [&] { return wanted_at_ && now_ms() - *wanted_at_ < kWantedForMs; };
    while (!stop_) {
        if (!wanted()) {
            own_socket_.reset();
            // Makes the first pass after an idle spell poll at once.
            next_poll = 0;
            wake_.wait(lock, [&] { return stop_ || wanted(); });
            continue;
        }
        // Without an interface to poll no reply is coming, and the port is left to others.
        if (ifaces_.empty()) own_socket_.reset();
        else if (held_ == 0 && !own_socket_) own_socket_ = make_port_socket(kArtNetPort, true);
        if (now_ms() >= next_poll) {
            // Copied because want() may replace the list while the mutex is released.
            const std::vector<std::string> ifaces = ifaces_;
            lock.unlock();
            poll_round(ifaces);
            lock.lock();
            next_poll = now_ms() + kPollEveryMs;
        }
        // The port may have been claimed during the unlocked round; the socket is then gone and
        // this returns at once.
        read_own_socket();
        // Has no condition, so any wake-up just runs another pass, with next_poll still limiting
        // the polls. A stop signalled during the unlocked round is noticed after at most this
        // wait.
        wake_.wait_for(lock, kLookEvery);
    }
}

}  // namespace plivon
