#pragma once
// Small builders shared by the engine tests: graphs, frames, datagrams, a recording sink and
// loopback ports.
#include <chrono>
#include <cstdint>
#include <thread>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "engine/capture.hpp"
#include "engine/emit.hpp"
#include "engine/source_table.hpp"
#include "listen_socket.hpp"
#include "model/graph.hpp"
#include "proto/artnet.hpp"
#include "proto/net.hpp"
#include "proto/sacn.hpp"

namespace plivon::testing {

inline const Ipv4 kLoopback{{127, 0, 0, 1}};

// The port a loopback socket was given by the system.
inline std::uint16_t port_of(const ListenSocket& s) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(s.fd(), reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// A free UDP port on loopback right now.
inline std::uint16_t free_port() {
    return port_of(*make_listen_socket("", 0, {}, false));
}

inline void send_to_loopback(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
    auto out = make_send_socket("lo");
    ASSERT_TRUE(out);
    out->send_to(*Ipv4::parse("127.0.0.1"), port, bytes);
}

// Polls until `done` holds or a generous deadline passes (waits for a datagram, not for a rule).
template <class F>
bool eventually(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// What sync_captures works with: a capture map, tables for sources 1 to 3, the counters and the
// discovery channel.
struct CaptureRig {
    CaptureMap captures;
    TableMap tables;
    std::shared_ptr<InputStats> stats = std::make_shared<InputStats>();
    std::pair<Sender<Discovered>, Receiver<Discovered>> discoveries = make_channel<Discovered>();
    // The engine these captures belong to has an sACN identity of its own and no sending socket.
    CaptureContext context{std::chrono::steady_clock::now(), stats, discoveries.first, make_cid(0xE16), nullptr, nullptr};

    CaptureRig() {
        for (std::uint32_t id : {1u, 2u, 3u}) tables[id] = std::make_shared<SourceCells>(id);
    }
};

inline Frame frame_of(std::uint8_t value) {
    Frame f;
    f.fill(value);
    return f;
}

inline Frame frame_with(std::initializer_list<std::pair<unsigned, std::uint8_t>> channels) {
    Frame f{};
    for (auto [channel, value] : channels) f[channel - 1] = value;
    return f;
}

// What the worker would read from the slot at its next tick (the test thread being the table's
// only reader).
inline Frame newest(SourceCells& table, unsigned slot) {
    table.take_newest();
    return table.frame(slot);
}

inline Source artnet_source(std::uint32_t id, std::string iface = "", std::uint16_t port = 6454) {
    Source s;
    s.id = id;
    s.label = "Art-Net in";
    s.kind = ArtNetKind{port};
    s.iface = std::move(iface);
    return s;
}

inline Source sacn_source(std::uint32_t id, std::vector<std::uint16_t> universes = {1}, std::string iface = "",
                          std::uint16_t port = 5568) {
    Source s;
    s.id = id;
    s.label = "sACN in";
    s.kind = SacnKind{port, std::move(universes)};
    s.iface = std::move(iface);
    return s;
}

inline Source manet3_source(std::uint32_t id, std::string iface = "", std::uint16_t port = 30020) {
    Source s;
    s.id = id;
    s.label = "Console";
    s.kind = Manet3Kind{{*Ipv4::parse("236.4.1.0")}, port};
    s.iface = std::move(iface);
    return s;
}

inline Output sacn_output(std::uint32_t id, Target target = Target::multicast(), std::uint16_t port = 5568) {
    Output o;
    o.id = id;
    o.label = "sACN out";
    o.kind = OutputKind::sacn;
    o.iface = "";
    o.target = target;
    o.port = port;
    return o;
}

inline Output artnet_output(std::uint32_t id, Target target = Target::unicast(*Ipv4::parse("127.0.0.1")),
                            std::uint16_t port = 6454) {
    Output o;
    o.id = id;
    o.label = "Art-Net out";
    o.kind = OutputKind::art_net;
    o.target = target;
    o.port = port;
    return o;
}

inline RouteInput input_from(std::uint32_t source, std::uint8_t slot) {
    RouteInput in;
    in.source = source;
    in.local_universe = slot;
    return in;
}

inline Route route_to(std::uint32_t id, std::uint32_t output, std::uint16_t universe, std::vector<RouteInput> inputs) {
    Route r;
    r.id = id;
    r.output = output;
    r.out_universe = universe;
    r.inputs = std::move(inputs);
    r.failover.ttl_ms = 0;
    r.failover.on_signal_loss = OnSignalLoss::snap_zero;
    return r;
}

// Every datagram handed to it, accepted.
class RecordingSink final : public PacketSink {
public:
    struct Packet {
        std::string iface;
        Ipv4 dst;
        std::uint16_t port = 0;
        std::vector<std::uint8_t> bytes;
    };
    bool send(std::string_view iface, Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes) override {
        packets.push_back({std::string(iface), dst, port, {bytes.begin(), bytes.end()}});
        return true;
    }
    std::vector<Packet> packets;
};

// sACN packet fields we look at in the engine tests (offsets of the E1.31 data packet).
inline std::uint8_t sacn_seq(const RecordingSink::Packet& p) { return p.bytes.at(111); }
inline bool sacn_terminated(const RecordingSink::Packet& p) { return (p.bytes.at(112) & 0x40) != 0; }
inline std::uint16_t sacn_universe(const RecordingSink::Packet& p) {
    return static_cast<std::uint16_t>((p.bytes.at(113) << 8) | p.bytes.at(114));
}
inline Frame packet_frame(const RecordingSink::Packet& p) {
    Frame f{};
    const std::size_t offset = p.bytes.size() == kE131Size ? 126 : 18;
    for (std::size_t i = 0; i < 512 && offset + i < p.bytes.size(); ++i) f[i] = p.bytes[offset + i];
    return f;
}

}  // namespace plivon::testing
