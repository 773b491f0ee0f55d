/*
 * Keeps the running network captures in step with the routing graph and turns received packets
 * into table writes. sync_captures() compares the capture_key() of each wanted source with the
 * running one, then opens, shares or drops port receivers; follow_interfaces() reacts to changed
 * interface addresses. A source is attached to its receiver by a Subscription, which is exchanged
 * whole for a new one, while CaptureState remembers the taps and announced universes it was built
 * from. On the data side the take_ functions write frames and liveness into SourceCells, with
 * UniverseSlots mapping sACN and Art-Net universes to slots.
 */
#include "engine/capture.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "engine/port_receiver.hpp"
#include "proto/artnet.hpp"
#include "proto/hwaddr.hpp"
#include "proto/manet3.hpp"
#include "proto/net.hpp"
#include "proto/sacn.hpp"

namespace plivon {

// A time at or before `start` gives 0; a negative count cast to unsigned would turn into a huge
// age.
std::uint64_t ms_since(EngineClock::time_point start, EngineClock::time_point now) {
    if (now <= start) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

namespace {

template <class T, class Fmt>
std::string bracketed(const std::vector<T>& list, Fmt fmt) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i) out += ", ";
        out += fmt(list[i]);
    }
    return out + "]";
}

// Takes disabled taps too and keeps the graph's order. sync_captures() compares these lists, so
// even reordering the taps leads to a new slot map.
std::vector<std::pair<std::uint16_t, std::uint8_t>> tap_pairs(const Source& source) {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> pairs;
    pairs.reserve(source.universe_map.size());
    for (const auto& tap : source.universe_map) pairs.emplace_back(tap.wire, tap.local);
    return pairs;
}

// Numbers start at 1 and are shared by all captures of the process. Relaxed order is enough
// because only their uniqueness counts, not the order of other memory.
std::uint64_t next_capture_id() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// What a receiver is shared by: sources that agree on protocol and port use one receiver, whatever
// their interfaces and groups.
struct ReceiverKey {
    CaptureProtocol protocol;
    std::uint16_t port;
};

ReceiverKey receiver_key(const Source& source) {
    return visit_kind(
        source.kind, [](const Manet3Kind& k) { return ReceiverKey{CaptureProtocol::manet3, k.port}; },
        [](const ArtNetKind& k) { return ReceiverKey{CaptureProtocol::art_net, k.port}; },
        [](const SacnKind& k) { return ReceiverKey{CaptureProtocol::sacn, k.port}; });
}

// MA-Net3 sources list their groups, sACN ones get one group per universe, and Art-Net sources get
// an empty list.
std::vector<Ipv4> source_groups(const Source& source) {
    if (const auto* m = std::get_if<Manet3Kind>(&source.kind)) return m->groups;
    std::vector<Ipv4> groups;
    if (const auto* s = std::get_if<SacnKind>(&source.kind))
        for (auto u : s->universes) groups.push_back(sacn_group(u));
    return groups;
}

// Where a source's groups are joined: its interface's address and index.
std::pair<Ipv4, unsigned> join_place(const Source& source) {
    const auto addr = ipv4_addr_of(source.iface);
    // Without an address the system chose the interface of the joins; take the group wherever.
    return {addr.value_or(Ipv4{}), addr ? iface_index(source.iface) : 0};
}

// A fresh subscription (a new slot map from the source's taps) for a source of the graph.
std::shared_ptr<Subscription> subscribe(const Source& source, const std::shared_ptr<SourceCells>& table,
                                        CaptureState& state) {
    // Besides building the subscription this records in `state` the taps, announced universes and
    // capture id it was built from, which sync_captures() compares later. It does not touch
    // state.subscription; the caller installs the result in the receiver and stores it.
    auto sub = std::make_shared<Subscription>();
    sub->source = source.id;
    sub->capture = next_capture_id();
    std::tie(sub->iface_addr, sub->ifindex) = join_place(source);
    sub->groups = source_groups(source);
    sub->table = table;
    // MA-Net3 packets name their slot themselves.
    if (!std::holds_alternative<Manet3Kind>(source.kind)) state.taps = tap_pairs(source);
    sub->slots = UniverseSlots(state.taps);
    state.announced = announced_universes(source);
    sub->announced = state.announced;
    // The hardware address only matters for poll replies, so it is looked up just for sources that
    // announce something.
    if (!sub->announced.empty()) sub->mac = hardware_address(source.iface).value_or(MacAddress{});
    state.capture = sub->capture;
    return sub;
}

// Ends one capture: the flag goes down first, then the subscription leaves the receiver. The
// receiver is moved to `retiring` instead of being dropped, so a source starting in the same sync
// can still take it over. Several sources sharing a receiver put it in that list more than once.
void release(CaptureState& state, std::vector<std::shared_ptr<PortReceiver>>& retiring) {
    if (state.run_flag) state.run_flag->store(false, std::memory_order_release);
    if (state.receiver) {
        if (state.subscription) state.receiver->remove(state.subscription);
        retiring.push_back(std::move(state.receiver));
    }
}

// The port's receiver if one runs already (also one whose last source just left).
std::shared_ptr<PortReceiver> find_receiver(const CaptureMap& captures,
                                            const std::vector<std::shared_ptr<PortReceiver>>& retiring,
                                            const ReceiverKey& key) {
    const auto fits = [&](const std::shared_ptr<PortReceiver>& r) {
        return r && r->protocol() == key.protocol && r->port() == key.port;
    };
    for (const auto& [id, other] : captures)
        if (fits(other.receiver)) return other.receiver;
    // A source whose key changed but whose protocol and port did not finds its old receiver here,
    // so the socket need not be closed and opened again.
    for (const auto& r : retiring)
        if (fits(r)) return r;
    return nullptr;
}

// Receivers left without a source are told to stop together, then joined together.
void retire(std::vector<std::shared_ptr<PortReceiver>>& retiring) {
    // All idle receivers are asked to stop before the references are cleared, so their threads
    // wind down side by side and not one after another.
    for (auto& r : retiring)
        if (r->idle()) r->request_stop();
    retiring.clear();
}

}  // namespace

// Holds the settings whose change needs a new capture; an sACN source on eth0, port 5568, with
// universes 1 and 2 gives "s|eth0|5568|[1, 2]". Taps and the poll-answer setting are left out, so
// editing them only exchanges the subscription.
std::string capture_key(const Source& source) {
    return std::visit(
        [&](const auto& kind) -> std::string {
            using K = std::decay_t<decltype(kind)>;
            const std::string port = std::to_string(kind.port);
            if constexpr (std::is_same_v<K, Manet3Kind>) {
                return "m|" + source.iface + "|" +
                       bracketed(kind.groups, [](const Ipv4& g) { return g.to_string(); }) + "|" + port;
            } else if constexpr (std::is_same_v<K, ArtNetKind>) {
                return "a|" + source.iface + "|" + port;
            } else {
                return "s|" + source.iface + "|" + port + "|" +
                       bracketed(kind.universes, [](std::uint16_t u) { return std::to_string(u); });
            }
        },
        static_cast<const SourceKind::variant&>(source.kind));
}

// Empty unless the source is Art-Net with poll answering on, and PollAnswers passes over
// subscriptions with an empty list. Otherwise the wire universes of the enabled taps, ascending
// and without duplicates.
std::vector<std::uint16_t> announced_universes(const Source& source) {
    std::vector<std::uint16_t> out;
    const auto* art_net = std::get_if<ArtNetKind>(&source.kind);
    if (!art_net || !art_net->answer_poll) return out;
    for (const auto& tap : source.universe_map)
        if (tap.enabled) out.push_back(tap.wire);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The map keeps one entry per wire universe, the last tap winning, and delivers them sorted as the
// binary search in find_or_assign() needs. next_ is raised past the highest local slot, so gaps
// are not filled: taps 5 to slot 0 and 9 to slot 3 raise it to 4.
UniverseSlots::UniverseSlots(const std::vector<std::pair<std::uint16_t, std::uint8_t>>& taps) {
    std::map<std::uint16_t, unsigned> latest;
    for (const auto& [wire, local] : taps) latest[wire] = local;
    slots_.assign(latest.begin(), latest.end());
    for (const auto& [wire, local] : slots_) next_ = std::max(next_, local + 1);
}

std::optional<UniverseSlots::Lookup> UniverseSlots::find_or_assign(std::uint16_t wire) {
    const auto it = std::lower_bound(slots_.begin(), slots_.end(), wire,
                                     [](const auto& entry, std::uint16_t w) { return entry.first < w; });
    if (it != slots_.end() && it->first == wire) return Lookup{it->second, false};
    // Known universes were already found above, so a full source keeps serving them and only turns
    // new ones away.
    if (next_ >= NU) return std::nullopt;  // the source is full
    const unsigned slot = next_++;
    // Inserting at the lower bound keeps slots_ sorted for the next search.
    slots_.insert(it, {wire, slot});
    return Lookup{slot, true};
}

std::optional<Discovered> take_sacn(const E131Packet& packet, std::uint64_t now_ms, std::uint32_t source,
                                    UniverseSlots& slots, SacnSlots& senders, SourceCells& table) {
    // sACN universes are 1 to 63999; another number would become a tap no graph may hold.
    if (packet.universe < 1 || packet.universe > 63999) return std::nullopt;
    const auto place = slots.find_or_assign(packet.universe);
    if (!place) return std::nullopt;

    // Filled only by the packet that gave the universe its slot, so a slot map reports each new
    // universe once, even if the sender logic below drops that packet.
    std::optional<Discovered> found;
    if (place->assigned_now)
        found = Discovered{source, packet.universe, static_cast<std::uint8_t>(place->slot), packet.cid,
                           packet.priority};
    // find_or_assign() limits only the slots it assigns itself; one that comes from a tap may be
    // NU or higher and must not index `senders` or the table.
    if (place->slot >= NU) return found;
    const unsigned slot = place->slot;
    SacnUniverse& universe = senders[slot];
    switch (universe.receive(packet, now_ms)) {
        case SacnUniverse::Outcome::dropped:
            break;
        case SacnUniverse::Outcome::kept:
            // The universe is alive, its output unchanged.
            if (!packet.terminated && packet.start_code == kStartCodeDmx) table.touch(slot, now_ms);
            break;
        case SacnUniverse::Outcome::published:
            // Frame and priority come from the SacnUniverse, not from the packet, because its
            // state decides what the universe puts out. Clearing the flag revives a universe that
            // had ended.
            table.set_terminated(slot, false);
            table.set_priority(slot, universe.priority());
            table.write_full(slot, universe.frame(), now_ms);
            break;
        case SacnUniverse::Outcome::ended:
            // The frame and stamp stay; only freshness ends.
            table.set_terminated(slot, true);
            break;
    }
    return found;
}

std::optional<Discovered> take_art_dmx(const ArtDmxPacket& packet, std::uint64_t now_ms, std::uint32_t source,
                                       UniverseSlots& slots, SourceCells& table) {
    // A port-address has 15 bits; a set top bit of Net is no universe.
    if (packet.universe > 32767) return std::nullopt;
    const auto place = slots.find_or_assign(packet.universe);
    if (!place) return std::nullopt;

    std::optional<Discovered> found;
    if (place->assigned_now)
        found = Discovered{source, packet.universe, static_cast<std::uint8_t>(place->slot), std::nullopt,
                           std::nullopt};
    if (place->slot < NU) {
        table.set_terminated(place->slot, false);
        // ArtDmx carries no priority; 100 is the default priority of sACN.
        table.set_priority(place->slot, 100);
        table.write_full(place->slot, packet.data, now_ms);
    }
    return found;
}

// A packet holds either a whole frame, written as it is, or a list of channel changes, applied to
// the slot's latest frame. Packets that do not parse and empty lists leave the table untouched.
void take_manet3(std::span<const std::uint8_t> bytes, std::uint64_t now_ms, SourceCells& table) {
    const auto packet = parse_manet3(bytes);
    if (!packet) return;
    const unsigned slot = packet->slot;
    if (const auto* frame = std::get_if<Frame>(&packet->data)) {
        table.write_full(slot, *frame, now_ms);
        return;
    }
    const auto& changes = std::get<std::vector<Manet3Change>>(packet->data);
    if (changes.empty()) return;
    // Channels missing from the list keep their level, so the newest written frame is the base.
    // Later entries win: with channel 3 at 10, the changes 3 to 20 and 3 to 10 end where they
    // began and only touch the slot.
    const Frame current = table.newest_written(slot);
    Frame next = current;
    for (const auto& change : changes)
        if (change.channel < next.size()) next[change.channel] = change.level;
    // An unchanged channel list publishes nothing but still proves the console is there.
    if (next != current)
        table.write_full(slot, next, now_ms);
    else
        table.touch(slot, now_ms);
}

// Works in three steps: work out the wanted keys, release captures that are unwanted or keyed
// differently, then start or update the rest. Releasing comes first so that new captures can reuse
// the receivers just given up, which `retiring` keeps alive until the end.
void sync_captures(const RoutingGraph& graph, CaptureMap& captures, const TableMap& tables, bool running,
                   const CaptureContext& context) {
    // With `running` false this stays empty, so the next loop releases every capture.
    std::map<std::uint32_t, std::string> desired;
    if (running) {
        for (const auto& source : graph.sources)
            if (source.enabled && !source.iface.empty()) desired.emplace(source.id, capture_key(source));
    }

    std::vector<std::shared_ptr<PortReceiver>> retiring;
    for (auto it = captures.begin(); it != captures.end();) {
        const auto want = desired.find(it->first);
        if (want == desired.end() || want->second != it->second.key) {
            release(it->second, retiring);
            it = captures.erase(it);
        } else {
            ++it;
        }
    }

    std::set<std::uint32_t> seen;
    for (const auto& source : graph.sources) {
        const auto want = desired.find(source.id);
        if (want == desired.end() || !seen.insert(source.id).second) continue;
        const auto table = tables.find(source.id);
        // A source not captured yet gets no entry in `captures` here, so a later call tries it
        // again.
        if (table == tables.end() || !table->second) continue;

        if (const auto running_now = captures.find(source.id); running_now != captures.end()) {
            // Same socket settings; an edited tap list needs a slot map built from it.
            CaptureState& state = running_now->second;
            // Nothing is exchanged if the port never opened, for MA-Net3, which uses neither list,
            // or if both lists still match. The announced list is compared as well because
            // switching poll answers on or off leaves the taps equal.
            if (!state.receiver || std::holds_alternative<Manet3Kind>(source.kind) ||
                (state.taps == tap_pairs(source) && state.announced == announced_universes(source)))
                continue;
            // state.subscription must still hold the old one when replace() runs, since that names
            // what to exchange. The new slot map knows only the taps, so universes found on the
            // wire but not tapped lose their slots.
            auto next = subscribe(source, table->second, state);
            state.receiver->replace(state.subscription, next);
            state.subscription = std::move(next);
            continue;
        }

        CaptureState state;
        state.key = want->second;
        state.run_flag = std::make_shared<std::atomic<bool>>(true);
        const ReceiverKey key = receiver_key(source);
        state.receiver = find_receiver(captures, retiring, key);
        if (!state.receiver) state.receiver = PortReceiver::open(key.protocol, key.port, context);
        if (!state.receiver) {
            // The port cannot be opened; not retried until the key changes or the engine starts again.
            state.run_flag->store(false, std::memory_order_release);
        } else {
            state.subscription = subscribe(source, table->second, state);
            state.receiver->add(state.subscription);
        }
        // Entered even if opening failed: the stored key is what makes later calls treat the
        // source as handled.
        captures.emplace(source.id, std::move(state));
    }
    // Must come after the loop, when a receiver taken over by a new source has its subscription
    // and no longer counts as idle.
    retire(retiring);
}

// Catches what sync_captures() cannot see: the capture key holds only the interface's name, so a
// changed address or index leaves it equal. The receiver stays and only the subscription is
// exchanged, with a slot map rebuilt from the taps.
void follow_interfaces(const RoutingGraph& graph, CaptureMap& captures, const TableMap& tables) {
    for (const auto& source : graph.sources) {
        const auto running = captures.find(source.id);
        const auto table = tables.find(source.id);
        if (running == captures.end() || table == tables.end() || !table->second) continue;
        CaptureState& state = running->second;
        if (!state.receiver || !state.subscription) continue;
        const Subscription& now = *state.subscription;
        // Compares with the place recorded when the subscription was built, so an interface
        // gaining or losing its address counts as a move too.
        if (join_place(source) == std::pair{now.iface_addr, now.ifindex}) continue;
        auto next = subscribe(source, table->second, state);
        state.receiver->replace(state.subscription, next);
        state.subscription = std::move(next);
    }
}

// Every capture is released before retire() runs, so no receiver has a source left and all can be
// told to stop before any is waited for.
void stop_all_captures(CaptureMap& captures) {
    std::vector<std::shared_ptr<PortReceiver>> retiring;
    for (auto& [id, state] : captures) release(state, retiring);
    captures.clear();
    retire(retiring);
}

}  // namespace plivon
