/*
 * Keeps waiting events in a list, with an index from name and subject to the waiting picture. List
 * iterators survive changes elsewhere in the list, which keeps the index valid.
 */
#include "desktop/event_queue.hpp"

namespace plivon::desktop {

void EventQueue::push(std::string_view name, std::string payload) {
    events_.push_back(QueuedEvent{std::string(name), std::move(payload)});
}

void EventQueue::push_latest(std::string_view name, std::uint32_t subject, std::string payload) {
    auto [it, fresh] = latest_.try_emplace({std::string(name), subject});
    if (!fresh) events_.erase(it->second);
    it->second = events_.insert(events_.end(), QueuedEvent{it->first.first, std::move(payload), true});
}

std::vector<QueuedEvent> EventQueue::take() {
    std::vector<QueuedEvent> out;
    out.reserve(events_.size());
    for (QueuedEvent& e : events_) out.push_back(std::move(e));
    events_.clear();
    // Cleared together with the list, or push_latest would erase through a dangling iterator.
    latest_.clear();
    return out;
}

}  // namespace plivon::desktop
