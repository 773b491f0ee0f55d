#include "engine/worker.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <type_traits>
#include <utility>

#include "engine/discovery_service.hpp"
#include "engine/masters.hpp"
#include "model/validate.hpp"

namespace plivon {

namespace {

// What a route that sends nothing shows in the levels.
constexpr Frame kSilent{};

}  // namespace

EngineClock::time_point next_deadline(EngineClock::time_point deadline, EngineClock::time_point now) {
    deadline += kTickPeriod;
    return deadline > now ? deadline : now;
}

Cid engine_cid(std::chrono::system_clock::time_point wall) {
    const auto since_epoch = wall.time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return make_cid(nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0);
}

Worker::Worker(std::shared_ptr<GraphHolder> graph, Sender<EngineEvent> events, std::shared_ptr<EngineFlags> flags,
               EngineClock::time_point start, const Cid& cid, Sinks sinks)
    : graph_(std::move(graph)),
      events_(std::move(events)),
      flags_(std::move(flags)),
      start_(start),
      emission_(cid, std::move(sinks.artnet), std::move(sinks.sacn), own_),
      monitor_(EngineInstant{0}) {
    auto [tx, rx] = make_channel<Discovered>();
    discovery_tx_ = std::move(tx);
    discovery_rx_ = std::move(rx);
    // A consumer starved of CPU (a busy desktop, a slow software renderer) must not let the queue,
    // and the process with it, grow for ever: while it is behind, pictures of the moment are
    // skipped; the next one it takes says all the skipped ones did. Everything else is always sent.
    sink_ = [this](EngineEvent ev) {
        if (shows_only_now(ev) && events_.backlog() >= kDisplayBacklog) {
            ++display_skipped_;
            return;
        }
        emit_event(std::move(ev));
    };
    lookup_ = [this](std::uint32_t source) { return static_cast<const SourceCells*>(table(source)); };
    if (!graph_->load()) graph_->store(std::make_shared<const RoutingGraph>());
    ensure_tables(*graph_->load());
    interfaces_seen_ = interfaces_.generation();
    DiscoveryService::process()->set_engine_cid(emission_.cid());
    monitor_.output_error = output_interface_problems(*graph_->load(), read_address_entries());
}

Worker::~Worker() {
    // A Start queued behind Shutdown may have started captures again; none may outlive the worker.
    stop_all_captures(captures_);
}

SourceCells* Worker::table(std::uint32_t source) const {
    const auto it = tables_.find(source);
    return it == tables_.end() ? nullptr : it->second.get();
}

const RouteState* Worker::route_state(std::uint32_t route) const {
    const auto it = routes_.find(route);
    return it == routes_.end() ? nullptr : &it->second;
}

void Worker::ensure_tables(const RoutingGraph& graph) {
    for (const auto& source : graph.sources)
        if (!tables_.contains(source.id)) tables_.emplace(source.id, std::make_shared<SourceCells>(source.id));
}

CaptureContext Worker::capture_context() const {
    return CaptureContext{start_, stats_, discovery_tx_, emission_.cid(), own_, DiscoveryService::process()};
}

void Worker::handle(Command&& command) {
    std::visit(
        [this](auto& c) {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, command::SetGraph>) {
                set_graph(std::move(c.graph));
            } else if constexpr (std::is_same_v<C, command::Start>) {
                // The wait for first input counts from the tick that follows, on the tick's own clock.
                if (!flags_->running.load()) start_pending_ = true;
                flags_->running.store(true);
                sync_captures(*graph_->load(), captures_, tables_, true, capture_context());
            } else if constexpr (std::is_same_v<C, command::Stop>) {
                // No termination: receivers of our sACN streams see them time out.
                flags_->running.store(false);
                stop_all_captures(captures_);
            } else if constexpr (std::is_same_v<C, command::SetBlackout>) {
                blackout_ = c.on;
            } else if constexpr (std::is_same_v<C, command::SetDmxSubscribe>) {
                monitor_.subs.dmx = c.on;
                monitor_.subs.dmx_source = c.source;
            } else if constexpr (std::is_same_v<C, command::SetRouteDmx>) {
                monitor_.subs.routes = std::set<std::uint32_t>(c.ids.begin(), c.ids.end());
            } else if constexpr (std::is_same_v<C, command::SetSourceDmx>) {
                monitor_.subs.sources = std::set<std::uint32_t>(c.ids.begin(), c.ids.end());
            } else if constexpr (std::is_same_v<C, command::SetOutputDmx>) {
                monitor_.subs.outputs = std::set<std::uint32_t>(c.ids.begin(), c.ids.end());
            } else if constexpr (std::is_same_v<C, command::Shutdown>) {
                emission_.shutdown(*graph_->load());
                stop_all_captures(captures_);
                flags_->alive.store(false);
            }
        },
        command);
}

void Worker::set_graph(std::shared_ptr<const RoutingGraph> next) {
    if (!next) return;
    if (auto status = validate(*next); !status) {
        emit_event(event::Stats{refused_graph_stats(*next, status.error())});
        return;
    }
    const auto current = graph_->load();
    emission_.terminate_disarmed(*current, *next);
    ensure_tables(*next);
    // The plan points at stream and route states this may drop.
    planned_.reset();
    plan_.clear();
    sync_outputs_.clear();
    emission_.retain_streams(*next);
    std::erase_if(routes_, [&](const auto& entry) {
        return std::none_of(next->routes.begin(), next->routes.end(),
                            [&](const Route& r) { return r.id == entry.first; });
    });
    graph_->store(next);
    sync_captures(*next, captures_, tables_, flags_->running.load(), capture_context());
    monitor_.output_error = output_interface_problems(*next, read_address_entries());
    emit_event(event::GraphChanged{std::move(next)});
}

void Worker::take_discoveries() {
    auto first = discovery_rx_.try_recv();
    if (!first) return;
    RoutingGraph working = *graph_->load();
    bool changed = false;
    for (std::optional<Discovered> d = std::move(first); d; d = discovery_rx_.try_recv()) {
        // A capture replaced since (restarted, or its taps edited) numbered slots in a map that is
        // gone; its record could give two wire universes one slot.
        const auto capture = captures_.find(d->source);
        if (d->capture != 0 && (capture == captures_.end() || capture->second.capture != d->capture)) continue;
        SourceDiscovered found{d->source, d->wire, d->local, std::nullopt, d->priority};
        if (d->cid) found.cid = cid_hex(*d->cid);
        emit_event(event::SourceDiscovered{std::move(found)});

        const auto source = std::find_if(working.sources.begin(), working.sources.end(),
                                         [&](const Source& s) { return s.id == d->source; });
        if (source == working.sources.end()) continue;
        const bool known = std::any_of(source->universe_map.begin(), source->universe_map.end(),
                                       [&](const UniverseTap& t) { return t.wire == d->wire && t.local == d->local; });
        if (known) continue;
        source->universe_map.push_back(UniverseTap{d->wire, d->local, true});
        // The capture's slot map holds this pair already; a graph carrying it needs no new map.
        // Its poll answers keep the list they started with until the source's taps are next edited
        // or it restarts: a universe found here is already reaching this host.
        if (d->capture != 0) {
            capture->second.taps.emplace_back(d->wire, d->local);
            capture->second.announced = announced_universes(*source);
        }
        changed = true;
    }
    if (!changed) return;
    auto published = std::make_shared<const RoutingGraph>(std::move(working));
    graph_->store(published);
    emit_event(event::GraphChanged{std::move(published)});
}

void Worker::follow_interfaces(const RoutingGraph& graph) {
    // One atomic load per tick; the lists are read again only when the system reported a change.
    const std::uint64_t generation = interfaces_.generation();
    if (generation == interfaces_seen_) return;
    interfaces_seen_ = generation;
    emission_.interfaces_changed();
    plivon::follow_interfaces(graph, captures_, tables_);
    monitor_.output_error = output_interface_problems(graph, read_address_entries());
}

void Worker::plan_for(const std::shared_ptr<const RoutingGraph>& graph) {
    if (planned_ == graph) return;
    plan_.clear();
    plan_.reserve(graph->routes.size());
    for (const Route& route : graph->routes) {
        PlannedRoute planned;
        planned.route = &route;
        if (route.enabled) {
            planned.state = &routes_[route.id];
            planned.inputs = resolve_inputs(route, *graph, tables_);
            emission_.resolve(route, *graph, planned.targets);
        }
        plan_.push_back(std::move(planned));
    }
    sync_outputs_.clear();
    for (const Output& output : graph->outputs) {
        if (!output.sync_universe) continue;
        const bool targeted = std::any_of(plan_.begin(), plan_.end(), [&](const PlannedRoute& p) {
            return std::any_of(p.targets.begin(), p.targets.end(),
                               [&](const ResolvedTarget& t) { return t.output == &output; });
        });
        if (targeted) sync_outputs_.push_back(&output);
    }
    emission_.plan_announcements(*graph);
    planned_ = graph;
}

bool Worker::waiting_for_input(const Route& route, const RouteState& state, std::uint64_t now_ms) const {
    const bool received = std::any_of(state.last_live.begin(), state.last_live.end(),
                                      [&](std::uint64_t t) { return t != 0 && t >= started_ms_; });
    return !received && now_ms < started_ms_ + route.failover.ttl_ms;
}

void Worker::tick(EngineInstant now) {
    take_discoveries();
    const std::uint64_t now_ms =
        now.count() > 0 ? static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count())
                        : 0;
    const auto snapshot = graph_->load();
    const RoutingGraph& graph = *snapshot;
    const bool running = flags_->running.load();
    if (start_pending_) {
        started_ms_ = now_ms;
        start_pending_ = false;
    }
    follow_interfaces(graph);
    // Every frame this tick reads, by routes and monitors alike, is the one taken here.
    for (auto& [id, table] : tables_) table->take_newest();

    // Per-tick collections start empty also while stopped, so no stale levels go out.
    monitor_.begin_routes(now);
    if (running) {
        plan_for(snapshot);
        emission_.announce(now_ms);
        for (const PlannedRoute& planned : plan_) {
            if (!planned.state) continue;  // a disabled route keeps its state untouched
            const Route& route = *planned.route;
            RouteState& state = *planned.state;
            state.fit_inputs(route.inputs.size());
            gather_inputs(route, planned.inputs, state, now_ms, live_);
            if (waiting_for_input(route, state, now_ms)) {
                monitor_.route_done(route, kSilent, lookup_, sink_);
                continue;
            }
            const RouteOutcome outcome =
                evaluate_route(route, live_, state, graph.master, blackout_, now_ms, final_);
            if (outcome.active_source_changed) emit_event(active_source_event(route.id, outcome));
            emission_.emit(planned.targets, final_, now_ms, monitor_.observer());
            monitor_.route_done(route, final_, lookup_, sink_);
        }
        // Receivers holding this tick's frames release them all at once on the sync packet.
        for (const Output* output : sync_outputs_) emission_.sync(*output);
        // The tick's datagrams leave together, a few system calls instead of one per packet.
        emission_.flush();
        monitor_.end_routes(now, graph, lookup_, sink_);
    }
    monitor_.reports(now, now_ms, graph, lookup_, *stats_, emission_.counters(), running, sink_);
}

namespace {

// The tick should start on its deadline, not whenever the scheduler gets round to it: timer slack
// at its minimum (the default lets a sleep end up to 50 us late) and, where the process is allowed
// one, the lowest real-time priority, so ordinary busy threads do not delay the wake-up. Without
// that right the thread simply stays under the normal scheduler.
void prepare_pacing() {
    (void)::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    sched_param param{};
    param.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
    (void)::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param);
}

static_assert(std::is_same_v<EngineClock, std::chrono::steady_clock>, "deadlines are CLOCK_MONOTONIC instants");

// Sleeps to an absolute instant of the monotonic clock (steady_clock's), so the time spent between
// computing the deadline and falling asleep does not add to the period.
void sleep_until_deadline(EngineClock::time_point deadline) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    timespec at{};
    at.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    at.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

}  // namespace

// GCC 12 at -O2 reports the members of a command moved out of std::optional<std::variant> as maybe
// uninitialized once everything is inlined here; the value is always constructed (a known false
// positive of its flow analysis), so the warning is silenced for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void run_worker(std::shared_ptr<GraphHolder> graph, Receiver<Command> commands, Sender<EngineEvent> events,
                std::shared_ptr<EngineFlags> flags) {
    prepare_pacing();
    const auto start = EngineClock::now();
    const Cid cid = engine_cid(std::chrono::system_clock::now());
    Worker worker(std::move(graph), std::move(events), flags, start, cid);
    auto deadline = start;
    while (flags->alive.load()) {
        while (auto command = commands.try_recv()) worker.handle(std::move(*command));
        if (!flags->alive.load()) break;
        worker.tick(EngineClock::now() - start);
        const auto now = EngineClock::now();
        deadline = next_deadline(deadline, now);
        if (deadline > now) sleep_until_deadline(deadline);
    }
}
#pragma GCC diagnostic pop

}  // namespace plivon
