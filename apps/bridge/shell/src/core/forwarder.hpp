#pragma once
// The event forwarder: every engine event becomes one named event with a compact JSON payload,
// handed to whatever shows it (the web views of the desktop, the headless status line, a test).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/channel.hpp"
#include "engine/events.hpp"

namespace plivon {

class EventEmitter {
public:
    virtual ~EventEmitter() = default;
    // Called on the forwarder's thread, in the order the engine sent the events.
    virtual void emit(std::string_view name, std::string payload) = 0;
    // An event that only shows how `subject` looks now (a frame, levels): a newer event with the same
    // name and subject makes it worthless, so an emitter that queues may drop it for the newer one.
    // Without a queue it is emitted like any other.
    virtual void emit_latest(std::string_view name, std::uint32_t subject, std::string payload) {
        (void)subject;
        emit(name, std::move(payload));
    }
};

// "bridge:stats", "graph:changed", "route:active-source", ...
std::string_view event_name(const EngineEvent& event);

// For events that only show the present state of something (frames and levels, at up to the frame
// rate): the route, source or output they show, 0 when one event covers them all. nullopt for the
// events that each say something of their own (statistics, graph changes, discoveries, ...).
std::optional<std::uint32_t> latest_subject(const EngineEvent& event);

// The payload as compact JSON. Text that is not UTF-8 (an interface or label from outside) is
// written with U+FFFD in its place rather than losing the whole event.
std::string event_payload_text(const EngineEvent& event);

// Emits every event until the engine's event channel closes, those with a latest_subject through
// emit_latest. An event that cannot be serialised or that the emitter rejects (throws) is dropped alone.
void forward_events(Receiver<EngineEvent>& events, EventEmitter& emitter);

// Runs forward_events on a thread of its own; the thread ends when the channel closes.
std::thread start_forwarder(Receiver<EngineEvent> events, std::shared_ptr<EventEmitter> emitter);

}  // namespace plivon
