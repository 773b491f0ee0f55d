/*
 * A table from command names to small handlers that query or change the application's graph. A
 * changing handler first reads its typed arguments, then hands edit or edit_get a lambda that
 * calls one function from edits on a graph passed by value. set_config instead builds a complete
 * graph and applies it itself. Whole items are added, removed and updated through edit_get, the
 * other single changes through edit.
 */
#include "scripted/commands.hpp"

#include <string>
#include <utility>

#include "core/fixed_config.hpp"
#include "model/graph_read.hpp"
#include "scripted/graph_edits.hpp"

namespace plivon::commands {

namespace {

// Lets req read a configuration like any other argument by turning a failed result into
// json::fail. That call must not return, because the value is taken right after it without another
// check.
FixedConfig read_config_arg(const json::Value& v) {
    auto c = config_from_value(v);
    if (!c) json::fail(c.error());
    return std::move(c).value();
}

const Entry kScripted[] = {
    {"get_running", [](Ctx& c) { return Reply::value(c.app.engine().running() ? "true" : "false"); }},
    {"get_config", [](Ctx& c) { return Reply::value(write_config_compact(fixed_config_of(c.app.graph()))); }},
    {"set_config",
     [](Ctx& c) {
         // The new graph comes from the configuration alone, not from the current graph. If the
         // conversion fails, the error is the answer and apply is never reached.
         auto g = graph_from_config(c.args.req("config", read_config_arg));
         if (!g) return Reply::error(g.error());
         return from_status(c.app.apply(std::move(g).value()));
     }},
    {"set_output_enabled",
     [](Ctx& c) {
         // An unknown protocol text is not an error here: protocol_kind maps it to Art-Net, so the
         // command acts on the Art-Net output.
         const OutputKind kind = edits::protocol_kind(c.args.req<std::string>("protocol"));
         const bool enabled = c.args.req<bool>("enabled");
         return edit(c, [&](RoutingGraph g) { return edits::set_output_enabled(std::move(g), kind, enabled); });
     }},
    {"set_universe_target",
     [](Ctx& c) {
         const OutputKind kind = edits::protocol_kind(c.args.req<std::string>("protocol"));
         const auto universe = c.args.req<std::uint8_t>("universe");
         const auto target = c.args.req<std::uint16_t>("target");
         // The lambda holds references to this handler's locals, so it must be run before the
         // handler returns.
         return edit(c, [&](RoutingGraph g) {
             return edits::set_universe_target(std::move(g), kind, universe, target);
         });
     }},
    {"flip_route",
     [](Ctx& c) {
         const auto route = c.args.req<std::uint32_t>("route");
         // Leaving sourceIndex out is meaningful: the empty value clears the route's manual
         // override, while sourceIndex 1 sets it to 1.
         const auto index = c.args.opt<std::uint64_t>("sourceIndex");
         return edit(c, [&](RoutingGraph g) { return edits::flip_route(std::move(g), route, index); });
     }},
    {"set_master",
     [](Ctx& c) {
         // Without a route the level goes to the graph's overall master; with one, only to that
         // route.
         const auto route = c.args.opt<std::uint32_t>("route");
         const auto level = c.args.req<std::uint8_t>("level");
         return edit(c, [&](RoutingGraph g) { return edits::set_master(std::move(g), route, level); });
     }},
    {"blackout",
     [](Ctx& c) {
         const bool on = c.args.req<bool>("on");
         return edit(c, [&](RoutingGraph g) { return edits::set_blackout(std::move(g), on); });
     }},
    {"arm_output",
     [](Ctx& c) {
         const auto id = c.args.req<std::uint32_t>("id");
         // Works on one output by id, whereas set_output_enabled picks the first of a kind and may
         // create it.
         return edit(c, [&](RoutingGraph g) { return edits::set_output_armed(std::move(g), id, true); });
     }},
    {"disarm_output",
     [](Ctx& c) {
         const auto id = c.args.req<std::uint32_t>("id");
         return edit(c, [&](RoutingGraph g) { return edits::set_output_armed(std::move(g), id, false); });
     }},
    {"add_source",
     [](Ctx& c) {
         Source s = c.args.req("source", read_source);
         // The source is moved out of the captured local, so this lambda can deliver it only once;
         // the same goes for the other handlers that add or update an item.
         return edit_get(c, [&](RoutingGraph g) { return edits::add_source(std::move(g), std::move(s)); });
     }},
    {"remove_source",
     [](Ctx& c) {
         const auto id = c.args.req<std::uint32_t>("id");
         return edit_get(c, [&](RoutingGraph g) { return edits::remove_source(std::move(g), id); });
     }},
    {"add_output",
     [](Ctx& c) {
         Output o = c.args.req("output", read_output);
         return edit_get(c, [&](RoutingGraph g) { return edits::add_output(std::move(g), std::move(o)); });
     }},
    {"remove_output",
     [](Ctx& c) {
         const auto id = c.args.req<std::uint32_t>("id");
         return edit_get(c, [&](RoutingGraph g) { return edits::remove_output(std::move(g), id); });
     }},
    {"add_route",
     [](Ctx& c) {
         Route r = c.args.req("route", read_route);
         return edit_get(c, [&](RoutingGraph g) { return edits::add_route(std::move(g), std::move(r)); });
     }},
    {"remove_route",
     [](Ctx& c) {
         const auto id = c.args.req<std::uint32_t>("id");
         return edit_get(c, [&](RoutingGraph g) { return edits::remove_route(std::move(g), id); });
     }},
    {"update_route",
     [](Ctx& c) {
         Route r = c.args.req("route", read_route);
         // The id inside the given route selects which one is replaced, so there is no separate id
         // argument.
         return edit_get(c, [&](RoutingGraph g) { return edits::update_route(std::move(g), std::move(r)); });
     }},
};

}  // namespace

// The span points at an array with static storage, so callers may keep it for the life of the
// process.
std::span<const Entry> scripted_commands() { return kScripted; }

}  // namespace plivon::commands
