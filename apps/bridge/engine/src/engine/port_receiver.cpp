#include "engine/port_receiver.hpp"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "engine/artnet_answer.hpp"
#include "engine/discovery_service.hpp"
#include "proto/manet3.hpp"
#include "proto/sacn.hpp"

namespace plivon {

namespace {

// Linux lets one socket hold net.ipv4.igmp_max_memberships groups (20 by default).
constexpr unsigned kGroupsPerSocket = 20;
constexpr std::size_t kReceiveBuffer = 2048;
// Datagrams read per call: a tick of a 32-universe source, or two of a 20-group socket, in one.
constexpr std::size_t kReceiveBatch = 32;
// Room for two ticks of every universe of the port in each socket's queue; the system counts a
// queued sACN datagram as about 2 KiB.
constexpr int kQueuedBytesPerUniverse = 2 * 2304;
constexpr int kDefaultBuffer = 212992;

}  // namespace

bool Subscription::takes(const Arrival& a) const {
    if (ifindex != 0 && a.ifindex != ifindex && !(a.unicast() && a.dst == iface_addr)) return false;
    if (!a.multicast()) return true;
    return std::any_of(groups.begin(), groups.end(), [&](const Ipv4& g) { return same_address(g, a.dst); });
}

void deliver(CaptureProtocol protocol, std::span<const std::uint8_t> bytes, const Arrival& a, std::uint64_t now_ms,
             const Subscribers& subs, const OwnOutput& own, InputStats& stats, const Sender<Discovered>& discoveries) {
    if (own.sent(a.from)) {
        stats.looped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const auto send = [&](const Subscription& s, std::optional<Discovered> found) {
        if (!found) return;
        found->capture = s.capture;
        discoveries.send(std::move(*found));
    };
    bool taken = false;
    switch (protocol) {
        case CaptureProtocol::sacn: {
            const auto packet = parse_e131(bytes);
            if (!packet) return;
            if (packet->cid == own.cid) {
                stats.looped.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            for (const auto& s : subs) {
                if (!s->takes(a)) continue;
                taken = true;
                send(*s, take_sacn(*packet, now_ms, s->source, s->slots, s->senders, *s->table));
            }
            break;
        }
        case CaptureProtocol::art_net: {
            const auto packet = parse_art_dmx(bytes);
            if (!packet) return;
            for (const auto& s : subs) {
                if (!s->takes(a)) continue;
                taken = true;
                send(*s, take_art_dmx(*packet, now_ms, s->source, s->slots, *s->table));
            }
            break;
        }
        case CaptureProtocol::manet3:
            for (const auto& s : subs) {
                if (!s->takes(a)) continue;
                taken = true;
                take_manet3(bytes, now_ms, *s->table);
            }
            // Every datagram counts as traffic; only one with the console's signature is a sign of life.
            if (taken) {
                stats.packets.fetch_add(1, std::memory_order_relaxed);
                stats.bytes.fetch_add(bytes.size(), std::memory_order_relaxed);
                if (bytes.size() >= 36 && manet3_signature_seen(bytes)) stats.mark_seen(now_ms);
            }
            return;
    }
    if (taken) stats.count(bytes.size(), now_ms);
}

std::shared_ptr<PortReceiver> PortReceiver::open(CaptureProtocol protocol, std::uint16_t port,
                                                 const CaptureContext& context) {
    // MA-Net3 consoles send multicast only; the socket is not opened for broadcast.
    auto first = make_port_socket(port, protocol != CaptureProtocol::manet3);
    if (!first) return nullptr;
    std::shared_ptr<PortReceiver> r(new PortReceiver(protocol, port, context));
    if (r->wake_fd_ < 0) return nullptr;
    r->sockets_.push_back(std::move(*first));
    r->joined_.push_back(0);
    try {
        r->thread_ = std::thread([raw = r.get()] { raw->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return r;
}

PortReceiver::PortReceiver(CaptureProtocol protocol, std::uint16_t port, const CaptureContext& context)
    : protocol_(protocol), port_(port), context_(context), wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (holds_discovery_port()) context_.discovery->port_held(true);
}

PortReceiver::~PortReceiver() {
    request_stop();
    if (thread_.joinable()) thread_.join();
    if (wake_fd_ >= 0) ::close(wake_fd_);
    if (holds_discovery_port()) context_.discovery->port_held(false);
}

void PortReceiver::request_stop() {
    stop_.store(true, std::memory_order_release);
    wake();
}

void PortReceiver::wake() {
    const std::uint64_t one = 1;
    if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
}

bool PortReceiver::idle() const {
    std::lock_guard lock(mutex_);
    return subscribers_->empty();
}

std::vector<PortReceiver::MembershipKey> PortReceiver::share_groups(const Subscription& s) {
    std::vector<MembershipKey> fresh;
    for (const Ipv4& group : s.groups) {
        const MembershipKey key{group, s.iface_addr, s.ifindex};
        if (const auto it = memberships_.find(key); it != memberships_.end())
            ++it->second.users;
        else
            fresh.push_back(key);
    }
    return fresh;
}

void PortReceiver::join_groups(const std::vector<MembershipKey>& keys) {
    for (const MembershipKey& key : keys) {
        auto [it, fresh] = memberships_.try_emplace(key);
        if (!fresh) {
            ++it->second.users;
            continue;
        }
        const auto& [group, addr, ifindex] = key;
        // A group joined on one socket is delivered to that socket only, so each membership is
        // held once; a full socket makes way for another on the same port.
        bool held = false;
        for (std::size_t i = 0; i <= sockets_.size() && !held; ++i) {
            if (i == sockets_.size()) {
                auto extra = make_port_socket(port_, protocol_ != CaptureProtocol::manet3);
                if (!extra) break;
                sockets_.push_back(std::move(*extra));
                joined_.push_back(0);
            }
            if (joined_[i] >= kGroupsPerSocket) continue;
            const int err = sockets_[i].join(group, addr, ifindex);
            if (err == ENOBUFS) {
                joined_[i] = kGroupsPerSocket;  // the system's limit is lower than ours
                continue;
            }
            if (err != 0) break;  // not a group, no such interface: left out, as a failed join always was
            ++joined_[i];
            it->second = Membership{i, 1};
            held = true;
        }
        if (!held) memberships_.erase(it);
    }
}

void PortReceiver::leave_groups(const Subscription& s) {
    for (const Ipv4& group : s.groups) {
        const auto it = memberships_.find({group, s.iface_addr, s.ifindex});
        if (it == memberships_.end() || --it->second.users > 0) continue;
        (void)sockets_[it->second.socket].leave(group, s.iface_addr, s.ifindex);
        --joined_[it->second.socket];
        memberships_.erase(it);
    }
}

void PortReceiver::size_buffers() {
    std::size_t universes = 0;
    for (const auto& s : *subscribers_) universes += std::max<std::size_t>(s->groups.size(), NU);
    const int bytes = static_cast<int>(std::min<std::size_t>(universes * kQueuedBytesPerUniverse, 64u << 20));
    if (bytes <= kDefaultBuffer) return;
    for (auto& socket : sockets_) socket.reserve_receive_buffer(bytes);
}

void PortReceiver::replace(const std::shared_ptr<Subscription>& old, std::shared_ptr<Subscription> next) {
    {
        std::lock_guard lock(mutex_);
        auto subs = std::make_shared<Subscribers>(*subscribers_);
        // Memberships both hold are kept without a gap. The old one's own are left before the new
        // one's are joined: a leave without an interface index takes the newest membership of
        // the group on the socket, which must not be one joined just now.
        const std::vector<MembershipKey> fresh = next ? share_groups(*next) : std::vector<MembershipKey>{};
        if (old) {
            leave_groups(*old);
            std::erase(*subs, old);
        }
        join_groups(fresh);
        if (next) subs->push_back(std::move(next));
        subscribers_ = std::move(subs);
        size_buffers();
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake();
}

void PortReceiver::run() {
    // Started from the worker, this thread inherits its real-time priority when it has one. Receiving
    // runs under the normal scheduler instead: a flood of datagrams on the port must not hold a core
    // away from the rest of the machine, and the worker's tick must not wait behind it.
    sched_param normal{};
    (void)::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &normal);
    ReceiveBatch batch(kReceiveBatch, kReceiveBuffer);
    std::shared_ptr<const Subscribers> subs;
    std::uint64_t seen = ~std::uint64_t{0};
    std::vector<pollfd> fds;
    std::vector<PortSocket*> sockets;
    OwnOutput own{context_.own_cid, {}};
    PollAnswers polls(context_.discovery);
    std::uint64_t own_seen = ~std::uint64_t{0};
    // The reader picks up subscription changes between datagrams, without waiting on the engine.
    auto refresh = [&] {
        if (context_.own_endpoints && context_.own_endpoints->generation() != own_seen) {
            own_seen = context_.own_endpoints->generation();
            own.endpoints = context_.own_endpoints->snapshot();
        }
        if (generation_.load(std::memory_order_acquire) == seen) return;
        std::lock_guard lock(mutex_);
        seen = generation_.load(std::memory_order_acquire);
        subs = subscribers_;
        fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
        sockets.clear();
        for (auto& socket : sockets_) {
            fds.push_back(pollfd{socket.fd(), POLLIN, 0});
            sockets.push_back(&socket);
        }
    };
    refresh();
    while (!stop_.load(std::memory_order_acquire)) {
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // a signal: look again
        if (fds[0].revents != 0) {
            std::uint64_t count = 0;
            (void)!::read(wake_fd_, &count, sizeof count);
        }
        refresh();
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            PortSocket& socket = *sockets[i - 1];
            const bool primary = i == 1;
            // A batch that comes back short has emptied the queue: the next poll tells of more,
            // without a call that would only say none is waiting.
            for (std::size_t n = batch.capacity(); n == batch.capacity();) {
                n = socket.receive(batch);
                for (std::size_t k = 0; k < n; ++k) {
                    const Arrival& a = batch.arrival(k);
                    if (a.length == 0) continue;
                    refresh();  // a datagram sent after a change is handled by the new subscriptions
                    // A broadcast reaches every socket of the port; take it from the first one only.
                    // Unicast comes to exactly one of them, multicast to the one holding the membership.
                    if (!a.multicast() && !a.unicast() && !primary) continue;
                    const auto now_ms = ms_since(context_.start, EngineClock::now());
                    if (protocol_ == CaptureProtocol::art_net &&
                        polls.take(batch.bytes(k), a, *subs, own, socket.fd(), now_ms))
                        continue;
                    deliver(protocol_, batch.bytes(k), a, now_ms, *subs, own, *context_.stats, context_.discoveries);
                }
            }
        }
    }
}

}  // namespace plivon
