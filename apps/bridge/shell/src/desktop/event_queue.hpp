#pragma once
// The events waiting for the main thread. A page that falls behind (a busy main thread, a slow
// software renderer) must not make frames pile up without end: an event that only shows how
// something looks now replaces a waiting one of the same name and subject, and takes its place at
// the end, behind everything sent before it. Every other event keeps its order. What waits is then
// bounded by the subjects being watched plus the few events that each say something of their own.
// No lock of its own: the emitter holds one around it.
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plivon::desktop {

struct QueuedEvent {
    std::string name;
    std::string payload;
    bool picture = false;  // pushed with push_latest: only shows how its subject looks now
    bool operator==(const QueuedEvent&) const = default;
};

class EventQueue {
public:
    void push(std::string_view name, std::string payload);
    void push_latest(std::string_view name, std::uint32_t subject, std::string payload);

    // Everything waiting, in delivery order; the queue is empty afterwards.
    std::vector<QueuedEvent> take();
    std::size_t size() const { return events_.size(); }

private:
    using Entries = std::list<QueuedEvent>;
    Entries events_;
    std::map<std::pair<std::string, std::uint32_t>, Entries::iterator, std::less<>> latest_;
};

}  // namespace plivon::desktop
