#include "engine/capture.hpp"

#include <array>
#include <set>
#include <system_error>

#include "proto/artnet.hpp"
#include "proto/manet3.hpp"
#include "proto/net.hpp"
#include "proto/sacn.hpp"

namespace plivon {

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

std::vector<std::pair<std::uint16_t, std::uint8_t>> tap_pairs(const Source& source) {
    std::vector<std::pair<std::uint16_t, std::uint8_t>> pairs;
    pairs.reserve(source.universe_map.size());
    for (const auto& tap : source.universe_map) pairs.emplace_back(tap.wire, tap.local);
    return pairs;
}

// Frame counted, slot found or given, maybe a discovery: the steps sACN and Art-Net share.
std::optional<UniverseSlots::Lookup> count_and_place(std::size_t length, std::uint64_t now_ms, std::uint16_t wire,
                                                     UniverseSlots& slots, InputStats& stats) {
    stats.count(length, now_ms);
    return slots.find_or_assign(wire);
}

constexpr std::size_t kReceiveBuffer = 2048;

// The loop every capture thread runs around its handler.
template <class Handle>
void receive_loop(ListenSocket& socket, const std::atomic<bool>& run_flag, EngineClock::time_point start,
                  Handle&& handle) {
    std::array<std::uint8_t, kReceiveBuffer> buffer{};
    while (run_flag.load(std::memory_order_acquire)) {
        const auto n = socket.receive(buffer);
        if (!n || *n == 0) continue;  // time-out, error or empty datagram
        const std::uint64_t now_ms = ms_since(start, EngineClock::now());
        handle(std::span<const std::uint8_t>(buffer.data(), std::min(*n, buffer.size())), now_ms);
    }
}

struct ThreadArgs {
    std::string iface;
    std::uint16_t port = 0;
    std::vector<Ipv4> groups;
    std::vector<std::pair<std::uint16_t, std::uint8_t>> taps;
    std::uint32_t source = 0;
    EngineClock::time_point start;
    std::shared_ptr<SourceCells> table;
    std::shared_ptr<std::atomic<bool>> run_flag;
    std::shared_ptr<InputStats> stats;
    Sender<Discovered> discoveries;
};

void run_slot_capture(ThreadArgs args, bool sacn) {
    auto socket = make_listen_socket(args.iface, args.port, args.groups, true);
    if (!socket) {
        // Not retried until the key changes or the engine is started again; the state stays.
        args.run_flag->store(false, std::memory_order_release);
        return;
    }
    UniverseSlots slots(args.taps);
    receive_loop(*socket, *args.run_flag, args.start, [&](std::span<const std::uint8_t> bytes, std::uint64_t now) {
        auto found = sacn ? handle_sacn_datagram(bytes, now, args.source, slots, *args.table, *args.stats)
                          : handle_artnet_datagram(bytes, now, args.source, slots, *args.table, *args.stats);
        if (found) args.discoveries.send(std::move(*found));
    });
}

void run_manet3_capture(ThreadArgs args) {
    auto socket = make_listen_socket(args.iface, args.port, args.groups, false);
    if (!socket) {
        args.run_flag->store(false, std::memory_order_release);
        return;
    }
    receive_loop(*socket, *args.run_flag, args.start, [&](std::span<const std::uint8_t> bytes, std::uint64_t now) {
        handle_manet3_datagram(bytes, now, *args.table, *args.stats);
    });
}

void stop_capture(CaptureState& state) {
    if (state.run_flag) state.run_flag->store(false, std::memory_order_release);
    if (state.thread.joinable()) state.thread.join();
}

}  // namespace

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

UniverseSlots::UniverseSlots(const std::vector<std::pair<std::uint16_t, std::uint8_t>>& taps) {
    for (const auto& [wire, local] : taps) slots_[wire] = local;
    for (const auto& [wire, local] : slots_) next_ = std::max(next_, local + 1);
}

std::optional<UniverseSlots::Lookup> UniverseSlots::find_or_assign(std::uint16_t wire) {
    if (auto it = slots_.find(wire); it != slots_.end()) return Lookup{it->second, false};
    if (next_ >= NU) return std::nullopt;  // the source is full
    const unsigned slot = next_++;
    slots_.emplace(wire, slot);
    return Lookup{slot, true};
}

std::optional<Discovered> handle_sacn_datagram(std::span<const std::uint8_t> bytes, std::uint64_t now_ms,
                                               std::uint32_t source, UniverseSlots& slots, SourceCells& table,
                                               InputStats& stats) {
    const auto packet = parse_e131(bytes);
    if (!packet || packet->start_code != 0) return std::nullopt;
    const auto place = count_and_place(bytes.size(), now_ms, packet->universe, slots, stats);
    if (!place) return std::nullopt;

    std::optional<Discovered> found;
    if (place->assigned_now)
        found = Discovered{source, packet->universe, static_cast<std::uint8_t>(place->slot), packet->cid,
                           packet->priority};
    if (packet->terminated) {
        // The frame and stamp stay; only freshness ends.
        table.set_terminated(place->slot, true);
        return found;
    }
    if (place->slot < NU) {
        table.set_terminated(place->slot, false);
        table.set_priority(place->slot, std::min<std::uint8_t>(packet->priority, 200));
        table.write_full(place->slot, packet->data, now_ms);
    }
    return found;
}

std::optional<Discovered> handle_artnet_datagram(std::span<const std::uint8_t> bytes, std::uint64_t now_ms,
                                                 std::uint32_t source, UniverseSlots& slots, SourceCells& table,
                                                 InputStats& stats) {
    const auto packet = parse_art_dmx(bytes);
    if (!packet) return std::nullopt;
    const auto place = count_and_place(bytes.size(), now_ms, packet->universe, slots, stats);
    if (!place) return std::nullopt;

    std::optional<Discovered> found;
    if (place->assigned_now)
        found = Discovered{source, packet->universe, static_cast<std::uint8_t>(place->slot), std::nullopt,
                           std::nullopt};
    if (place->slot < NU) {
        table.set_terminated(place->slot, false);
        table.set_priority(place->slot, 100);
        table.write_full(place->slot, packet->data, now_ms);
    }
    return found;
}

void handle_manet3_datagram(std::span<const std::uint8_t> bytes, std::uint64_t now_ms, SourceCells& table,
                            InputStats& stats) {
    // Every datagram counts as traffic; only one with the console's signature is a sign of life.
    stats.packets.fetch_add(1, std::memory_order_relaxed);
    stats.bytes.fetch_add(bytes.size(), std::memory_order_relaxed);
    if (bytes.size() >= 36 && manet3_signature_seen(bytes)) stats.mark_seen(now_ms);

    const auto packet = parse_manet3(bytes);
    if (!packet) return;
    const unsigned slot = packet->slot;
    if (const auto* frame = std::get_if<Frame>(&packet->data)) {
        table.write_full(slot, *frame, now_ms);
        return;
    }
    const auto& changes = std::get<std::vector<Manet3Change>>(packet->data);
    if (changes.empty()) return;
    const auto current = table.load(slot);
    auto next = std::make_shared<Frame>(*current);
    for (const auto& change : changes)
        if (change.channel < next->size()) (*next)[change.channel] = change.level;
    // An unchanged channel list keeps the frame object but still proves the console is there.
    if (*next != *current)
        table.publish(slot, std::move(next), now_ms);
    else
        table.touch(slot, now_ms);
}

void sync_captures(const RoutingGraph& graph, CaptureMap& captures, const TableMap& tables, bool running,
                   const CaptureContext& context) {
    std::map<std::uint32_t, std::string> desired;
    if (running) {
        for (const auto& source : graph.sources)
            if (source.enabled && !source.iface.empty()) desired.emplace(source.id, capture_key(source));
    }

    for (auto it = captures.begin(); it != captures.end();) {
        const auto want = desired.find(it->first);
        if (want == desired.end() || want->second != it->second.key) {
            stop_capture(it->second);
            it = captures.erase(it);
        } else {
            ++it;
        }
    }

    std::set<std::uint32_t> started;
    for (const auto& source : graph.sources) {
        const auto want = desired.find(source.id);
        if (want == desired.end() || captures.contains(source.id) || started.contains(source.id)) continue;
        const auto table = tables.find(source.id);
        if (table == tables.end() || !table->second) continue;

        ThreadArgs args;
        args.iface = source.iface;
        args.source = source.id;
        args.start = context.start;
        args.table = table->second;
        args.run_flag = std::make_shared<std::atomic<bool>>(true);
        args.stats = context.stats;
        auto flag = args.run_flag;

        std::thread thread;
        try {
            std::visit(
                [&](const auto& kind) {
                    using K = std::decay_t<decltype(kind)>;
                    args.port = kind.port;
                    if constexpr (std::is_same_v<K, Manet3Kind>) {
                        args.groups = kind.groups;
                        thread = std::thread(run_manet3_capture, std::move(args));
                    } else {
                        if constexpr (std::is_same_v<K, SacnKind>)
                            for (auto u : kind.universes) args.groups.push_back(sacn_group(u));
                        args.taps = tap_pairs(source);
                        args.discoveries = context.discoveries;
                        thread = std::thread(run_slot_capture, std::move(args), std::is_same_v<K, SacnKind>);
                    }
                },
                static_cast<const SourceKind::variant&>(source.kind));
        } catch (const std::system_error&) {
            // No thread could be made: leave the map as it was so the next sync tries again.
            continue;
        }
        started.insert(source.id);
        captures.emplace(source.id, CaptureState{want->second, std::move(flag), std::move(thread)});
    }
}

void stop_all_captures(CaptureMap& captures) {
    // Clear every flag first so the threads wind down side by side, then join them.
    for (auto& [id, state] : captures)
        if (state.run_flag) state.run_flag->store(false, std::memory_order_release);
    for (auto& [id, state] : captures)
        if (state.thread.joinable()) state.thread.join();
    captures.clear();
}

}  // namespace plivon
