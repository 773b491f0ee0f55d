#pragma once
// Output emission: one Art-Net or sACN packet per armed target and tick, the per-stream sequence
// and refresh state, the sending sockets, and the sACN stream termination on disarm and shutdown.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/graph.hpp"
#include "engine/own_output.hpp"
#include "model/ipv4.hpp"
#include "proto/net.hpp"
#include "proto/sacn.hpp"
#include "proto/sacn_discovery.hpp"

namespace plivon {

// One stream: (output id, output universe).
struct StreamKey {
    std::uint32_t output = 0;
    std::uint16_t universe = 0;
    auto operator<=>(const StreamKey&) const = default;
};

struct StreamState {
    OutputKind kind = OutputKind::art_net;  // the protocol the stream last sent with
    Frame last_frame{};  // Art-Net: the frame of the last packet, to send on change
    std::uint64_t last_sent_ms = 0;
    std::uint8_t artnet_seq = 0;  // last sequence used; Art-Net skips 0
    std::uint8_t sacn_seq = 0;    // last sequence used; wraps 255 -> 0
    bool has_sent = false;
};

// Where datagrams leave the engine. A sink may hold datagrams back and send them together at
// flush(), in the order they were handed over.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    // true when the operating system accepted the datagram, or, for a sink that holds datagrams
    // back, when it is held to go at the next flush().
    virtual bool send(std::string_view iface, Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes) = 0;
    // As send(); once the system has accepted the datagram it adds one to `packets` and its size
    // to `bytes` (for a sink that holds it back, at the flush; the counters must outlive that).
    virtual void send_counted(std::string_view iface, Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes,
                              std::uint64_t& packets, std::uint64_t& bytes_sent) {
        if (!send(iface, dst, port, bytes)) return;
        packets += 1;
        bytes_sent += bytes.size();
    }
    // Sends every datagram held back.
    virtual void flush() {}
    // The system's interfaces or addresses changed: what was made for them may be stale.
    virtual void interfaces_changed() {}
};

// The real sink: one sending socket per interface name, made lazily on the first send from that
// interface and kept, so outputs on several interfaces never make a socket per packet. A socket
// that could not be made is tried again at the next send from that interface. A socket is bound
// to the address its interface had and multicasts through the interface's index of then, so when
// interfaces change every socket is made again at its next send.
// Datagrams wait in their socket's batch until flush(), which hands each socket's batch to the
// system in one call: a tick of 512 universes costs a few calls instead of 512.
// The address and port of every socket it makes are published to `own` (when given), so the
// engine's receivers can tell its own datagrams from a console's.
class UdpEmitter final : public PacketSink {
public:
    explicit UdpEmitter(std::shared_ptr<OwnEndpoints> own = nullptr) : own_(std::move(own)) {}
    ~UdpEmitter() override;
    UdpEmitter(const UdpEmitter&) = delete;
    UdpEmitter& operator=(const UdpEmitter&) = delete;

    bool send(std::string_view iface, Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes) override;
    void send_counted(std::string_view iface, Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes,
                      std::uint64_t& packets, std::uint64_t& bytes_sent) override;
    void flush() override;
    // Sends what is held through the sockets of then before closing them.
    void interfaces_changed() override;
    // Interfaces that currently have a socket.
    std::size_t sockets() const;

private:
    // Where an accepted datagram of a batch is counted; nowhere when null.
    struct Tally {
        std::uint64_t* packets = nullptr;
        std::uint64_t* bytes = nullptr;
        std::size_t size = 0;
    };
    struct Bound {
        std::string iface;
        std::optional<SendSocket> socket;
        std::optional<UdpEndpoint> published;  // what `own` holds for this socket
        SendBatch batch;
        std::vector<Tally> tallies;  // one per datagram of the batch
    };
    // The interface's entry with its socket made; null when no socket can be made.
    Bound* bound_for(std::string_view iface);
    void publish(Bound& b);
    // Closes every socket and takes their endpoints out of `own`.
    void close_all();

    std::shared_ptr<OwnEndpoints> own_;
    std::vector<Bound> bound_;  // a handful at most: one per interface in use
};

// Packets and payload bytes the operating system accepted since the last statistics report.
struct SendCounters {
    std::uint64_t artnet_packets = 0;
    std::uint64_t artnet_bytes = 0;
    std::uint64_t sacn_packets = 0;
    std::uint64_t sacn_bytes = 0;
};

// Told about every target that emission processes (enabled target, output exists and is armed),
// in processing order; the output-frame monitor listens here.
class TargetObserver {
public:
    virtual ~TargetObserver() = default;
    virtual void on_target(std::uint32_t output, std::uint16_t universe, const Frame& frame) = 0;
};

// The sACN streams a graph arms: every target (enabled or not) of every enabled route whose output
// exists, is enabled and is sACN.
std::set<StreamKey> armed_sacn(const RoutingGraph& graph);

// What keeps enabled outputs from their interfaces, one clause per output ("output `Stage`:
// interface `eth1` is missing", "... has no IPv4 address") joined by "; "; nothing when every
// named interface has its address. An output without an interface name sends wherever the system
// routes and is no problem.
std::optional<std::string> output_interface_problems(const RoutingGraph& graph, const std::vector<AddrEntry>& entries);

// sACN destination of a stream: its multicast group, the unicast address, or the limited broadcast.
Ipv4 sacn_destination(const Output& output, std::uint16_t universe);

// Universe discovery that the engine sends every 10 s: one list per (interface, destination, port),
// joining the universes of every armed sACN output sending there, since receivers keep one list per
// CID and two lists from one CID to one place would replace each other.
struct Announcement {
    std::string iface;
    Ipv4 dst;
    std::uint16_t port = 0;
    std::vector<std::vector<std::uint8_t>> pages;
    bool operator==(const Announcement&) const = default;
};
std::vector<Announcement> sacn_announcements(const RoutingGraph& graph, const Cid& cid);

// A route target looked up once per graph: its armed output and its stream's state. Valid until the
// emission adopts another graph (adopt_graph or retain_streams), which may drop the state.
struct ResolvedTarget {
    const Output* output = nullptr;
    std::uint16_t universe = 0;
    StreamState* stream = nullptr;
};

class Emission {
public:
    // Without sinks the emission sends through two UdpEmitters of its own, which publish their
    // sockets to `own`.
    explicit Emission(const Cid& cid, std::shared_ptr<PacketSink> artnet = nullptr,
                      std::shared_ptr<PacketSink> sacn = nullptr, std::shared_ptr<OwnEndpoints> own = nullptr);
    // Sends what the sinks still hold: their counts point into this emission.
    ~Emission();
    Emission(const Emission&) = delete;
    Emission& operator=(const Emission&) = delete;

    // Sends one route's final frame to its targets (primary when output_enabled, then enabled mirrors),
    // looking them up first; the worker resolves once per graph and uses the span form.
    void emit(const Route& route, const Frame& frame, const RoutingGraph& graph, std::uint64_t now_ms,
              TargetObserver* observer = nullptr);

    // Appends the route's targets that send (enabled, output exists and is armed) to `out`, primary
    // first, then mirrors, each with its stream state (made here when it has none yet).
    void resolve(const Route& route, const RoutingGraph& graph, std::vector<ResolvedTarget>& out);
    // Sends one final frame to targets resolved against the current graph. The datagrams may be
    // held back until flush(): the worker emits every route of a tick and then flushes once.
    void emit(std::span<const ResolvedTarget> targets, const Frame& frame, std::uint64_t now_ms,
              TargetObserver* observer = nullptr);
    // Hands every datagram held back to the system; the counters then include them.
    void flush();

    // One synchronization packet for the output's sync universe, after the tick's data of the
    // output; nothing for an output without one.
    void sync(const Output& output);
    // Takes the graph's announcements; changed ones go out at the next announce().
    void plan_announcements(const RoutingGraph& graph);
    // Sends the announcements when they changed or 10 s after they last went out.
    void announce(std::uint64_t now_ms);
    const std::vector<Announcement>& announcements() const { return announcements_; }

    // Three stream-terminated packets for the stream, from the output's interface to its destination.
    void terminate(StreamKey stream, const Output& output);

    // A new graph replaces `current`: terminates the sACN streams `current` arms and `next` does not
    // (with `current`'s output records), then keeps only the stream states `next` still targets.
    void adopt_graph(const RoutingGraph& current, const RoutingGraph& next);
    // The two halves of adopt_graph, for a worker that interleaves its own steps.
    void terminate_disarmed(const RoutingGraph& current, const RoutingGraph& next);
    void retain_streams(const RoutingGraph& next);

    // The system's interfaces changed: the sinks make their sockets again and broadcast targets
    // look at the address list again.
    void interfaces_changed();

    // Engine shutdown: terminates every armed sACN target, once per route target naming it.
    void shutdown(const RoutingGraph& graph);

    // Counters since the last statistics report; the report reads and then clears them.
    SendCounters& counters() { return counters_; }
    const SendCounters& counters() const { return counters_; }
    void clear_counters() { counters_ = {}; }

    const std::map<StreamKey, StreamState>& streams() const { return streams_; }
    const Cid& cid() const { return cid_; }

private:
    void send_to_target(const Output& output, std::uint16_t universe, StreamState& s, const Frame& frame,
                        std::uint64_t now_ms);
    // One sender per output protocol; send_to_target picks the output's.
    void send_art_dmx(const Output& output, std::uint16_t universe, StreamState& s, const Frame& frame,
                      std::uint64_t now_ms);
    void send_e131(const Output& output, std::uint16_t universe, StreamState& s, const Frame& frame,
                   std::uint64_t now_ms);
    Ipv4 artnet_dst(const Output& output);

    Cid cid_;
    std::shared_ptr<PacketSink> artnet_;
    std::shared_ptr<PacketSink> sacn_;
    std::map<StreamKey, StreamState> streams_;
    // Synchronization sequences by sync universe, not by output: receivers drop a sync packet that
    // repeats the last sequence of its CID and universe, so outputs sharing one count together.
    std::map<std::uint16_t, std::uint8_t> sync_seq_;
    std::vector<Announcement> announcements_;
    std::optional<std::uint64_t> announced_ms_;  // none: due at the next announce()
    SendCounters counters_;
    // The system's address list for Art-Net broadcast targets, read when such a target first
    // sends and again after interfaces_changed(): the read costs tens of microseconds.
    std::vector<AddrEntry> addresses_;
    bool addresses_read_ = false;
};

}  // namespace plivon
