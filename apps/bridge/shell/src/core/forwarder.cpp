/*
 * Turns engine events into named JSON messages for an EventEmitter. forward_events is the loop: it
 * takes one event at a time from the channel, asks latest_subject whether a newer event may
 * replace it, and calls emit_latest or emit with the name and payload text. start_forwarder runs
 * that loop on its own thread, which holds the receiver and a share of the emitter.
 */
#include "core/forwarder.hpp"

#include <type_traits>

namespace plivon {

std::string_view event_name(const EngineEvent& event) {
    return std::visit(
        [](const auto& ev) -> std::string_view {
            using T = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<T, event::Stats>) return "bridge:stats";
            else if constexpr (std::is_same_v<T, event::Universes>) return "bridge:universes";
            else if constexpr (std::is_same_v<T, event::Dmx>) return "bridge:dmx";
            else if constexpr (std::is_same_v<T, event::GraphChanged>) return "graph:changed";
            else if constexpr (std::is_same_v<T, event::ActiveSource>) return "route:active-source";
            else if constexpr (std::is_same_v<T, event::Levels>) return "route:levels";
            else if constexpr (std::is_same_v<T, event::RouteFrames>) return "route:frames";
            else if constexpr (std::is_same_v<T, event::SourceFrames>) return "source:frames";
            else if constexpr (std::is_same_v<T, event::OutputFrames>) return "output:frames";
            else {
                // Makes a new event type fail to compile here until it is given a name.
                static_assert(std::is_same_v<T, event::SourceDiscovered>);
                return "sources:discovered";
            }
        },
        event);
}

// There is no such compile check here: a new event type falls through to nullopt and is sent by
// emit, which is right only if each of its events matters.
std::optional<std::uint32_t> latest_subject(const EngineEvent& event) {
    return std::visit(
        [](const auto& ev) -> std::optional<std::uint32_t> {
            using T = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<T, event::RouteFrames>) return ev.payload.route;
            else if constexpr (std::is_same_v<T, event::SourceFrames> || std::is_same_v<T, event::OutputFrames>)
                return ev.payload.id;
            else if constexpr (std::is_same_v<T, event::Levels> || std::is_same_v<T, event::Dmx> ||
                               std::is_same_v<T, event::Universes>)
                return 0;
            else return std::nullopt;
        },
        event);
}

std::string event_payload_text(const EngineEvent& event) {
    return event_payload_json(event).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void forward_events(Receiver<EngineEvent>& events, EventEmitter& emitter) {
    while (auto ev = events.recv()) {
        // The try sits inside the loop, so an exception skips one event and does not end the
        // thread.
        try {
            if (const auto subject = latest_subject(*ev))
                emitter.emit_latest(event_name(*ev), *subject, event_payload_text(*ev));
            else
                emitter.emit(event_name(*ev), event_payload_text(*ev));
        } catch (...) {
            // One lost event; the stream goes on.
        }
    }
}

std::thread start_forwarder(Receiver<EngineEvent> events, std::shared_ptr<EventEmitter> emitter) {
    // The thread owns both captures, so the caller may detach it and drop its own references.
    return std::thread([events = std::move(events), emitter = std::move(emitter)]() mutable {
        forward_events(events, *emitter);
    });
}

}  // namespace plivon
