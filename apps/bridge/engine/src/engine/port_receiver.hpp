#pragma once
// One receiver per (protocol, UDP port): it owns the port's sockets and hands every datagram to
// each source of that port that takes it. Sockets of one port split unicast between them by a
// hash of the sender, and a wildcard-bound socket would see every group joined on the host, so
// sources of one port share one reader instead of each opening its own.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/capture.hpp"
#include "engine/source_table.hpp"
#include "proto/artnet_poll.hpp"
#include "proto/net.hpp"

namespace plivon {

enum class CaptureProtocol { sacn, art_net, manet3 };

struct Subscription;

// One source's claim on its port: which datagrams it takes and where they go.
struct Subscription {
    std::uint32_t source = 0;
    std::uint64_t capture = 0;   // identity carried in its Discovered records
    Ipv4 iface_addr;             // joins are made on this address (0.0.0.0: the system chooses)
    unsigned ifindex = 0;        // multicast is taken only when it arrives here; 0: anywhere
    std::vector<Ipv4> groups;
    std::shared_ptr<SourceCells> table;
    // Art-Net: the universes this source announces when polled (none when it does not answer)
    // and the hardware address of its interface, which the answers carry.
    std::vector<std::uint16_t> announced;
    MacAddress mac{};
    // The receiver thread's alone once the subscription is added:
    UniverseSlots slots;
    SacnSlots senders;           // sACN: the senders of each slot

    // A source on an interface takes what arrived on it, and what was sent to its address from
    // this host (the system delivers that through the loopback interface); a source whose
    // interface is unknown takes everything. Multicast also needs the group to be its own.
    bool takes(const Arrival& a) const;
};

using Subscribers = std::vector<std::shared_ptr<Subscription>>;

// Hands one datagram of the port to every subscription that takes it and counts it once when any
// does. The engine's own output (its sACN identity, its sending sockets) is counted apart as
// looped and goes nowhere. Discoveries go out with the subscription's capture id.
void deliver(CaptureProtocol protocol, std::span<const std::uint8_t> bytes, const Arrival& a, std::uint64_t now_ms,
             const Subscribers& subs, const OwnOutput& own, InputStats& stats, const Sender<Discovered>& discoveries);

class PortReceiver {
public:
    // Binds the port and starts the reading thread; nothing when the port cannot be bound (taken
    // by a program that does not share it) or no thread can be made.
    static std::shared_ptr<PortReceiver> open(CaptureProtocol protocol, std::uint16_t port,
                                              const CaptureContext& context);
    ~PortReceiver();  // stops and joins
    PortReceiver(const PortReceiver&) = delete;
    PortReceiver& operator=(const PortReceiver&) = delete;

    // Joins the subscription's groups and starts handing it datagrams; `old` (if any) stops
    // getting them from the same moment and leaves the groups no one else needs.
    void replace(const std::shared_ptr<Subscription>& old, std::shared_ptr<Subscription> next);
    void add(std::shared_ptr<Subscription> next) { replace(nullptr, std::move(next)); }
    void remove(const std::shared_ptr<Subscription>& old) { replace(old, nullptr); }
    bool idle() const;
    CaptureProtocol protocol() const { return protocol_; }
    std::uint16_t port() const { return port_; }

    // Wakes the thread and tells it to end; the destructor then joins at once. Stopping many
    // receivers: ask them all first, then destroy them.
    void request_stop();

private:
    struct Membership {
        std::size_t socket = 0;
        unsigned users = 0;
    };

    // (group, interface address, interface index): an interface made again under its old name and
    // address has a new index, and its groups must be joined again.
    using MembershipKey = std::tuple<Ipv4, Ipv4, unsigned>;

    PortReceiver(CaptureProtocol protocol, std::uint16_t port, const CaptureContext& context);
    std::vector<MembershipKey> share_groups(const Subscription& s);
    void join_groups(const std::vector<MembershipKey>& keys);
    void leave_groups(const Subscription& s);
    void size_buffers();
    // The Art-Net port where poll replies arrive: while this receiver holds it, discovery reads
    // replies through it instead of opening a socket of its own.
    bool holds_discovery_port() const {
        return context_.discovery && protocol_ == CaptureProtocol::art_net && port_ == kArtNetPort;
    }
    void wake();
    void run();

    const CaptureProtocol protocol_;
    const std::uint16_t port_;
    const CaptureContext context_;
    int wake_fd_ = -1;

    // Changed by the engine's thread under the mutex; the reader takes a new copy when the
    // generation moves, so reading a datagram takes no lock.
    mutable std::mutex mutex_;
    std::deque<PortSocket> sockets_;   // never closed or moved while the thread runs
    std::vector<unsigned> joined_;     // memberships held per socket
    std::map<MembershipKey, Membership> memberships_;
    std::shared_ptr<const Subscribers> subscribers_ = std::make_shared<const Subscribers>();
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace plivon
