#include "engine/emit.hpp"

#include <algorithm>

#include "proto/artnet.hpp"

namespace plivon {

namespace {

constexpr Ipv4 kLimitedBroadcast{{255, 255, 255, 255}};
// The send call takes a signed length; nothing we build comes near it, but never pass more.
constexpr std::size_t kMaxDatagram = 2147483646;

const Output* armed_output(const RoutingGraph& graph, std::uint32_t id) {
    for (const auto& o : graph.outputs)
        if (o.id == id && o.enabled) return &o;
    return nullptr;
}

const Output* armed_sacn_output(const RoutingGraph& graph, std::uint32_t id) {
    const Output* o = armed_output(graph, id);
    return o && o->kind == OutputKind::sacn ? o : nullptr;
}

// Every target of a route, primary first, with its own enabled flag.
template <class F>
void for_each_target(const Route& route, F&& f) {
    f(RouteTarget{route.output, route.out_universe, route.output_enabled});
    for (const auto& m : route.mirrors) f(m);
}

}  // namespace

UdpEmitter::Bound* UdpEmitter::bound_for(std::string_view iface) {
    auto it = std::find_if(bound_.begin(), bound_.end(), [&](const Bound& b) { return b.iface == iface; });
    if (it == bound_.end()) {
        bound_.emplace_back();
        bound_.back().iface = std::string(iface);
        it = bound_.end() - 1;
    }
    // Bound to the interface's address, so each interface needs its own socket.
    if (!it->socket) {
        it->socket = make_send_socket(iface);
        // Known before its first datagram can come back.
        if (it->socket && own_) publish(*it);
    }
    return it->socket ? &*it : nullptr;
}

bool UdpEmitter::send(std::string_view iface, Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    Bound* b = bound_for(iface);
    if (!b) return false;
    b->batch.add(dst, port, bytes.first(std::min(bytes.size(), kMaxDatagram)));
    b->tallies.push_back({});  // counted nowhere
    return true;
}

void UdpEmitter::send_counted(std::string_view iface, Ipv4 dst, std::uint16_t port, std::span<const std::uint8_t> bytes,
                              std::uint64_t& packets, std::uint64_t& bytes_sent) {
    Bound* b = bound_for(iface);
    if (!b) return;
    const auto datagram = bytes.first(std::min(bytes.size(), kMaxDatagram));
    b->batch.add(dst, port, datagram);
    b->tallies.push_back({&packets, &bytes_sent, datagram.size()});
}

void UdpEmitter::flush() {
    for (Bound& b : bound_) {
        if (b.batch.empty()) continue;
        b.socket->send(b.batch);
        for (std::size_t i = 0; i < b.tallies.size(); ++i) {
            const Tally& t = b.tallies[i];
            if (!t.packets || !b.batch.accepted(i)) continue;
            *t.packets += 1;
            *t.bytes += t.size;
        }
        b.batch.clear();
        b.tallies.clear();
        // A socket whose bind failed gets its port from its first send.
        if (own_ && b.published && b.published->port == 0) publish(b);
    }
}

void UdpEmitter::publish(Bound& b) {
    const UdpEndpoint local = b.socket->local();
    if (b.published == local) return;
    if (b.published) own_->remove(*b.published);
    own_->add(local);
    b.published = local;
}

UdpEmitter::~UdpEmitter() {
    flush();
    close_all();
}

void UdpEmitter::interfaces_changed() {
    flush();
    close_all();
}

void UdpEmitter::close_all() {
    if (own_)
        for (const Bound& b : bound_)
            if (b.published) own_->remove(*b.published);
    bound_.clear();
}

std::size_t UdpEmitter::sockets() const {
    return static_cast<std::size_t>(
        std::count_if(bound_.begin(), bound_.end(), [](const Bound& b) { return b.socket.has_value(); }));
}

std::set<StreamKey> armed_sacn(const RoutingGraph& graph) {
    std::set<StreamKey> armed;
    for (const auto& route : graph.routes) {
        if (!route.enabled) continue;
        for_each_target(route, [&](const RouteTarget& t) {
            if (armed_sacn_output(graph, t.output)) armed.insert({t.output, t.out_universe});
        });
    }
    return armed;
}

std::optional<std::string> output_interface_problems(const RoutingGraph& graph, const std::vector<AddrEntry>& entries) {
    std::string text;
    for (const Output& o : graph.outputs) {
        if (!o.enabled || o.iface.empty() || iface_address(entries, o.iface)) continue;
        const bool exists =
            std::any_of(entries.begin(), entries.end(), [&](const AddrEntry& e) { return e.name == o.iface; });
        if (!text.empty()) text += "; ";
        text += "output `" + o.label + "`: interface `" + o.iface + (exists ? "` has no IPv4 address" : "` is missing");
    }
    if (text.empty()) return std::nullopt;
    return text;
}

Ipv4 sacn_destination(const Output& output, std::uint16_t universe) {
    switch (output.target.kind) {
        case Target::Kind::multicast: return sacn_group(universe);
        case Target::Kind::unicast: return output.target.address;
        case Target::Kind::broadcast: break;
    }
    return kLimitedBroadcast;
}

Emission::Emission(const Cid& cid, std::shared_ptr<PacketSink> artnet, std::shared_ptr<PacketSink> sacn,
                   std::shared_ptr<OwnEndpoints> own)
    : cid_(cid),
      artnet_(artnet ? std::move(artnet) : std::make_shared<UdpEmitter>(own)),
      sacn_(sacn ? std::move(sacn) : std::make_shared<UdpEmitter>(own)) {}

Emission::~Emission() { flush(); }

void Emission::flush() {
    artnet_->flush();
    sacn_->flush();
}

void Emission::emit(const Route& route, const Frame& frame, const RoutingGraph& graph, std::uint64_t now_ms,
                    TargetObserver* observer) {
    std::vector<ResolvedTarget> targets;
    resolve(route, graph, targets);
    emit(targets, frame, now_ms, observer);
    flush();
}

void Emission::resolve(const Route& route, const RoutingGraph& graph, std::vector<ResolvedTarget>& out) {
    for_each_target(route, [&](const RouteTarget& t) {
        if (!t.enabled) return;
        const Output* output = armed_output(graph, t.output);
        if (!output) return;
        out.push_back({output, t.out_universe, &streams_[StreamKey{output->id, t.out_universe}]});
    });
}

void Emission::emit(std::span<const ResolvedTarget> targets, const Frame& frame, std::uint64_t now_ms,
                    TargetObserver* observer) {
    for (const ResolvedTarget& t : targets) {
        if (observer) observer->on_target(t.output->id, t.universe, frame);
        send_to_target(*t.output, t.universe, *t.stream, frame, now_ms);
    }
}

void Emission::send_to_target(const Output& output, std::uint16_t universe, StreamState& s, const Frame& frame,
                              std::uint64_t now_ms) {
    // An output that changed protocol starts a new stream: the other protocol's sequence and refresh
    // timing mean nothing to its receivers (an inherited "sent just now" would hold the first
    // Art-Net packet back for a second).
    if (s.has_sent && s.kind != output.kind) s = StreamState{};
    s.kind = output.kind;
    switch (output.kind) {
        case OutputKind::art_net: return send_art_dmx(output, universe, s, frame, now_ms);
        case OutputKind::sacn: return send_e131(output, universe, s, frame, now_ms);
    }
}

void Emission::send_art_dmx(const Output& output, std::uint16_t universe, StreamState& s, const Frame& frame,
                            std::uint64_t now_ms) {
    // Art-Net goes out on change and otherwise about once a second; the extra universe mod 17 ms
    // spread the refreshes of different universes over different ticks.
    const std::uint64_t age = now_ms > s.last_sent_ms ? now_ms - s.last_sent_ms : 0;
    const bool due = !s.has_sent || s.last_frame != frame || age >= 1000u + universe % 17u;
    if (!due) return;
    // Sequence 0 means "not sequenced" to Art-Net receivers, so it is skipped.
    s.artnet_seq = static_cast<std::uint8_t>(s.artnet_seq + 1);
    if (s.artnet_seq == 0) s.artnet_seq = 1;
    s.last_frame = frame;
    s.last_sent_ms = now_ms;
    s.has_sent = true;
    const ArtDmxDatagram packet = build_art_dmx(universe, s.artnet_seq, frame);
    artnet_->send_counted(output.iface, artnet_dst(output), output.port, packet, counters_.artnet_packets,
                          counters_.artnet_bytes);
}

void Emission::send_e131(const Output& output, std::uint16_t universe, StreamState& s, const Frame& frame,
                         std::uint64_t now_ms) {
    // sACN streams every tick: receivers drop a stream 2.5 s after its last packet.
    // The frame is not kept: nothing compares an sACN stream's frames, and at 44 copies a second
    // per universe the copy is a good share of the tick.
    s.sacn_seq = static_cast<std::uint8_t>(s.sacn_seq + 1);
    s.last_sent_ms = now_ms;
    s.has_sent = true;
    const E131Datagram packet = build_e131(universe, frame, s.sacn_seq, cid_, std::min<std::uint8_t>(output.priority, 200),
                                           output.sync_universe.value_or(0));
    sacn_->send_counted(output.iface, sacn_destination(output, universe), output.port, packet,
                        counters_.sacn_packets, counters_.sacn_bytes);
}

void Emission::sync(const Output& output) {
    if (!output.sync_universe) return;
    switch (output.kind) {
        case OutputKind::art_net: return;  // validation keeps sync universes to sACN outputs
        case OutputKind::sacn: break;
    }
    std::uint8_t& seq = sync_seq_[*output.sync_universe];
    seq = static_cast<std::uint8_t>(seq + 1);
    const auto packet = build_sacn_sync(cid_, seq, *output.sync_universe);
    sacn_->send_counted(output.iface, sacn_destination(output, *output.sync_universe), output.port, packet,
                        counters_.sacn_packets, counters_.sacn_bytes);
}

std::vector<Announcement> sacn_announcements(const RoutingGraph& graph, const Cid& cid) {
    struct Place {
        std::string iface;
        Ipv4 dst;
        std::uint16_t port;
        auto operator<=>(const Place&) const = default;
    };
    std::map<Place, std::vector<std::uint16_t>> lists;
    for (const auto& route : graph.routes) {
        if (!route.enabled) continue;
        for_each_target(route, [&](const RouteTarget& t) {
            const Output* o = t.enabled ? armed_sacn_output(graph, t.output) : nullptr;
            if (!o) return;
            lists[Place{o->iface, sacn_destination(*o, kSacnDiscoveryUniverse), o->port}].push_back(t.out_universe);
        });
    }
    std::vector<Announcement> out;
    for (auto& [place, universes] : lists)
        out.push_back({place.iface, place.dst, place.port, build_sacn_discovery(cid, kSacnSourceName, universes)});
    return out;
}

void Emission::plan_announcements(const RoutingGraph& graph) {
    std::vector<Announcement> next = sacn_announcements(graph, cid_);
    if (next == announcements_) return;
    announcements_ = std::move(next);
    announced_ms_.reset();
}

void Emission::announce(std::uint64_t now_ms) {
    if (announced_ms_ && now_ms - *announced_ms_ < kSacnDiscoveryIntervalMs) return;
    announced_ms_ = now_ms;
    for (const Announcement& a : announcements_)
        for (const auto& page : a.pages)
            sacn_->send_counted(a.iface, a.dst, a.port, page, counters_.sacn_packets, counters_.sacn_bytes);
}

Ipv4 Emission::artnet_dst(const Output& output) {
    if (output.target.kind != Target::Kind::broadcast || output.iface.empty())
        return artnet_destination(output.iface, output.target, {});
    if (!addresses_read_) {
        addresses_ = read_address_entries();
        addresses_read_ = true;
    }
    return artnet_destination(output.iface, output.target, addresses_);
}

void Emission::terminate(StreamKey stream, const Output& output) {
    const Ipv4 dst = sacn_destination(output, stream.universe);
    // The three packets continue the stream's sequence: receivers discard a packet that is behind
    // the last one they saw or far ahead of it. The counter moves on with them, so a stream that
    // starts again later is not taken for a replay.
    const auto it = streams_.find(stream);
    std::uint8_t seq = it == streams_.end() ? 0 : it->second.sacn_seq;
    // Three in a row, as receivers may miss one; results are neither checked nor counted.
    for (int i = 0; i < 3; ++i) {
        seq = static_cast<std::uint8_t>(seq + 1);
        sacn_->send(output.iface, dst, output.port, build_e131_terminated(stream.universe, cid_, seq));
    }
    if (it != streams_.end()) it->second.sacn_seq = seq;
    flush();
}

void Emission::terminate_disarmed(const RoutingGraph& current, const RoutingGraph& next) {
    const std::set<StreamKey> still = armed_sacn(next);
    for (const StreamKey& k : armed_sacn(current)) {
        const Output* was = armed_sacn_output(current, k.output);
        if (!was) continue;
        // A stream that goes on elsewhere (another interface, port or target) has ended where it
        // was: its receivers there would otherwise hold the last look until their 2.5 s run out.
        const Output* now = still.count(k) ? armed_sacn_output(next, k.output) : nullptr;
        if (now && now->iface == was->iface && now->port == was->port &&
            sacn_destination(*now, k.universe) == sacn_destination(*was, k.universe))
            continue;
        terminate(k, *was);
    }
}

void Emission::retain_streams(const RoutingGraph& next) {
    std::set<StreamKey> targeted;
    for (const auto& route : next.routes) {
        if (!route.enabled) continue;
        for_each_target(route, [&](const RouteTarget& t) { targeted.insert({t.output, t.out_universe}); });
    }
    std::erase_if(streams_, [&](const auto& kv) { return !targeted.count(kv.first); });
}

void Emission::adopt_graph(const RoutingGraph& current, const RoutingGraph& next) {
    terminate_disarmed(current, next);
    retain_streams(next);
}

void Emission::interfaces_changed() {
    artnet_->interfaces_changed();
    sacn_->interfaces_changed();
    addresses_read_ = false;
}

void Emission::shutdown(const RoutingGraph& graph) {
    for (const auto& route : graph.routes) {
        if (!route.enabled) continue;
        for_each_target(route, [&](const RouteTarget& t) {
            if (const Output* o = armed_sacn_output(graph, t.output)) terminate({t.output, t.out_universe}, *o);
        });
    }
}

}  // namespace plivon
