#pragma once
// Captures: a running source's claim on the receiver of its protocol and port (port_receiver.hpp),
// which owns the sockets and the one thread that reads them for every source of that port. What a
// source does with a datagram is a plain function (packet, time -> table writes, maybe a
// Discovered), so it can be driven without a socket.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/channel.hpp"
#include "engine/own_output.hpp"
#include "engine/sacn_senders.hpp"
#include "engine/source_table.hpp"
#include "model/graph.hpp"
#include "proto/artnet.hpp"

namespace plivon {

using EngineClock = std::chrono::steady_clock;

// Whole milliseconds from the engine's start instant; the time base of every stamp.
std::uint64_t ms_since(EngineClock::time_point start, EngineClock::time_point now);

class PortReceiver;
class DiscoveryService;
struct Subscription;

// A running capture: the source's claim on the receiver of its port.
struct CaptureState {
    std::string key;
    // True while the capture receives; cleared when it is stopped, or at once when its port could
    // not be opened (it is then not retried until the key changes or the engine starts again).
    std::shared_ptr<std::atomic<bool>> run_flag;
    // The (wire, local) pairs its slot map was built from, plus the discoveries folded since:
    // when the source's taps differ, the slot map is rebuilt.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> taps;
    std::vector<std::uint16_t> announced;  // what an Art-Net source answers polls with
    std::uint64_t capture = 0;  // identity of the current slot map, carried in Discovered records
    std::shared_ptr<Subscription> subscription;
    std::shared_ptr<PortReceiver> receiver;
};

using CaptureMap = std::map<std::uint32_t, CaptureState>;
using TableMap = std::map<std::uint32_t, std::shared_ptr<SourceCells>>;

// The socket configuration of a source's capture; a running capture restarts exactly when it
// changes: "m|iface|[groups]|port", "a|iface|port", "s|iface|port|[universes]".
std::string capture_key(const Source& source);
// The wire universes an Art-Net source announces when polled: its enabled taps, none when it
// does not answer polls or is of another kind.
std::vector<std::uint16_t> announced_universes(const Source& source);

// What every port receiver needs from the engine.
struct CaptureContext {
    EngineClock::time_point start;
    std::shared_ptr<InputStats> stats;
    Sender<Discovered> discoveries;
    // The engine's own output, never taken as input: its sACN identity and its sending sockets.
    Cid own_cid{};
    std::shared_ptr<const OwnEndpoints> own_endpoints;
    // Where Art-Net receivers hand the poll replies they read and learn which polls are our own;
    // none: replies are dropped.
    std::shared_ptr<DiscoveryService> discovery;
};

// Brings the running captures in line with the graph: stops captures of sources that are gone,
// disabled, without interface or whose key changed; starts the missing ones; gives a capture
// whose taps were edited a slot map built from the new taps. With `running` false it stops every
// capture and starts none. A port's receiver thread ends when its last capture stops; all of them
// are told first and joined after, so many restarts do not add up.
void sync_captures(const RoutingGraph& graph, CaptureMap& captures, const TableMap& tables, bool running,
                   const CaptureContext& context);

// The system's interfaces changed: a running capture whose source's interface now has another
// address or index (re-addressed, made again under its name, given its address only now) gets a
// fresh subscription, which joins its groups there.
void follow_interfaces(const RoutingGraph& graph, CaptureMap& captures, const TableMap& tables);

// Stops every capture and joins every receiver thread.
void stop_all_captures(CaptureMap& captures);

// Wire universe -> local slot of an sACN or Art-Net source. Starts from the source's taps (a wire
// universe listed twice keeps the later slot); unknown universes get the next free slot after the
// highest mapped one, up to slot 31.
class UniverseSlots {
public:
    explicit UniverseSlots(const std::vector<std::pair<std::uint16_t, std::uint8_t>>& taps = {});

    struct Lookup {
        unsigned slot = 0;
        bool assigned_now = false;
    };
    // Nothing when the universe is unknown and the source is full.
    std::optional<Lookup> find_or_assign(std::uint16_t wire);

private:
    // Sorted by wire universe: every packet looks its universe up here, and a few dozen entries
    // searched in one block cost less than a walk through a tree's nodes.
    std::vector<std::pair<std::uint16_t, unsigned>> slots_;
    unsigned next_ = 0;
};

// What one source does with a packet its port received; `now_ms` is the receive time on the
// engine's clock. Counting is the port's: a datagram counts once, however many sources take it.
// sACN: the packet goes to the arbitration of its universe's senders, whose outcome is published.
std::optional<Discovered> take_sacn(const E131Packet& packet, std::uint64_t now_ms, std::uint32_t source,
                                    UniverseSlots& slots, SacnSlots& senders, SourceCells& table);
std::optional<Discovered> take_art_dmx(const ArtDmxPacket& packet, std::uint64_t now_ms, std::uint32_t source,
                                       UniverseSlots& slots, SourceCells& table);
// MA-Net3 packets name their slot themselves.
void take_manet3(std::span<const std::uint8_t> bytes, std::uint64_t now_ms, SourceCells& table);

}  // namespace plivon
