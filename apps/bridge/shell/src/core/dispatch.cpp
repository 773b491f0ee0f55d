/*
 * Answers a named command by finding its handler in a static table, or else in the scripted table,
 * and turning the outcome into one Reply. dispatch takes its own shared references to the
 * application state and the emitter under app_mutex_, then runs the handler with that lock
 * released. Handlers reach the state, the desktop, the updater and their arguments through Ctx.
 * They fail either by returning an error Reply or by throwing, which dispatch converts to error
 * text.
 */
#include "core/dispatch.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>

#include "core/command_context.hpp"
#include "core/projects.hpp"
#include "engine/discovery_service.hpp"
#include "json/strict.hpp"
#include "model/graph_json.hpp"
#include "model/graph_read.hpp"
#include "proto/net.hpp"
#include "scripted/commands.hpp"
#include "update/settings.hpp"

namespace plivon {

namespace {

using json::Value;
using namespace commands;

// Three outcomes stay distinct: a failed check is an error, no update is null, and a found one is
// an object whose notes key is present even when it holds null.
Reply check_update(Ctx& c) {
    auto found = c.updater.check();
    if (!found) return Reply::error(found.error());
    if (!*found) return Reply::value(kNull);
    nlohmann::ordered_json j{{"version", (*found)->version.text()}, {"notes", nullptr}};
    if ((*found)->notes) j["notes"] = *(*found)->notes;
    return Reply::value(dump(j));
}

// The callbacks capture this function's locals by reference, so they must not be called once
// install has returned.
Reply install_update(Ctx& c) {
    // Called from inside the download: an emitter that throws loses its event, not the install.
    auto emit = [&](nlohmann::ordered_json payload) {
        if (!c.emitter) return;
        try {
            c.emitter->emit("updater:progress", dump(payload));
        } catch (...) {
        }
    };
    update::InstallProgress report{
        [&](std::uint64_t total) { emit({{"event", "Started"}, {"content_length", total}}); },
        [&](std::size_t chunk) { emit({{"event", "Progress"}, {"chunk_length", chunk}}); },
        [&] { emit({{"event", "Finished"}}); },
    };
    return from_status(c.updater.install(report));
}

// Settings that fail to load are an error, while loaded settings without a digest answer null.
Reply get_panel_digest() {
    auto settings = update::load_settings();
    if (!settings) return Reply::error(settings.error());
    return Reply::value(settings->panel_digest ? dump(*settings->panel_digest) : kNull);
}

// Handler is a plain function pointer, so these lambdas cannot capture and take their inputs from
// Ctx. Argument keys that a handler does not ask for are ignored.
const Entry kCommands[] = {
    {"get_routing_graph", [](Ctx& c) { return Reply::value(write_graph_compact(c.app.graph())); }},
    {"set_routing_graph",
     [](Ctx& c) { return from_status(c.app.apply(c.args.req("graph", read_routing_graph))); }},
    {"get_engine_status",
     [](Ctx& c) {
         return Reply::value(std::string("{\"running\":") + (c.app.engine().running() ? "true" : "false") + "}");
     }},
    {"start_engine", [](Ctx& c) { return send(c, command::Start{}); }},
    {"stop_engine", [](Ctx& c) { return send(c, command::Stop{}); }},
    {"start_bridge",
     [](Ctx& c) {
         // Unlike start_engine, this sends Start only when at least one MA-Net3 source has an
         // interface; otherwise it answers an error and the engine receives nothing.
         const RoutingGraph g = c.app.graph();
         const bool usable = std::any_of(g.sources.begin(), g.sources.end(), [](const Source& s) {
             return std::holds_alternative<Manet3Kind>(s.kind) && !s.iface.empty();
         });
         if (!usable) return Reply::error("No input interface selected");
         return send(c, command::Start{});
     }},
    {"stop_bridge", [](Ctx& c) { return send(c, command::Stop{}); }},
    {"set_dmx_subscribe",
     [](Ctx& c) {
         // Both arguments are decoded before the command is sent, so a bad one leaves the engine
         // untouched. With `{}` the answer is "invalid args `on` for command `set_dmx_subscribe`:
         // missing required key on".
         const bool on = c.args.req<bool>("on");
         return send(c, command::SetDmxSubscribe{on, c.args.opt<std::uint32_t>("source")});
     }},
    {"set_route_dmx",
     [](Ctx& c) { return send(c, command::SetRouteDmx{c.args.req<std::vector<std::uint32_t>>("routes")}); }},
    {"set_source_dmx",
     [](Ctx& c) { return send(c, command::SetSourceDmx{c.args.req<std::vector<std::uint32_t>>("sources")}); }},
    {"set_output_dmx",
     [](Ctx& c) { return send(c, command::SetOutputDmx{c.args.req<std::vector<std::uint32_t>>("outputs")}); }},
    {"list_interfaces", [](Ctx&) { return Reply::value(interfaces_json(list_interfaces())); }},
    {"set_dirty",
     [](Ctx& c) {
         c.app.dirty.store(c.args.req<bool>("dirty"));
         return Reply::value(kNull);
     }},
    {"allow_quit",
     [](Ctx& c) {
         c.app.quit_allowed.store(true);
         return Reply::value(kNull);
     }},
    {"confirm_discard", [](Ctx& c) { return Reply::value(c.platform.confirm_discard() ? "true" : "false"); }},
    {"open_debugger", [](Ctx& c) { return from_status(c.platform.open_debugger()); }},
    {"new_project", [](Ctx& c) { return graph_reply(new_project(c.app)); }},
    {"open_project",
     [](Ctx& c) {
         // Two layers to unwrap: the outer result carries a failure, and an empty inner optional
         // is a success without a project, answered as null.
         auto doc = open_project(c.app, c.platform);
         if (!doc) return Reply::error(doc.error());
         return Reply::value(*doc ? dump(project_doc_json(**doc)) : kNull);
     }},
    {"open_project_path",
     [](Ctx& c) {
         auto doc = open_project_path(c.app, c.args.req<std::string>("path"));
         if (!doc) return Reply::error(doc.error());
         return Reply::value(dump(project_doc_json(*doc)));
     }},
    {"save_project",
     [](Ctx& c) { return from_status(save_project(c.app, c.args.req<std::string>("path"))); }},
    {"save_project_as",
     [](Ctx& c) {
         auto saved = save_project_as(c.app, c.platform, c.args.req<std::string>("defaultName"));
         if (!saved) return Reply::error(saved.error());
         return Reply::value(*saved ? dump(nlohmann::ordered_json(**saved)) : kNull);
     }},
    {"get_features",
     [](Ctx& c) {
         return Reply::value(std::string("{\"manet\":") + (read_manet_flag(features_path(c.app)) ? "true" : "false") +
                             "}");
     }},
    {"set_manet_enabled",
     [](Ctx& c) { return from_status(set_manet_enabled(c.app, c.platform, c.args.req<bool>("enabled"))); }},
    {"check_update", check_update},
    {"install_update", install_update},
    {"restart_app",
     [](Ctx& c) {
         // Every return is an error reply: if restart comes back at all, this process is still
         // running, so even a success status gets the fixed text.
         Status st = c.platform.restart();
         return Reply::error(st ? "the application could not be restarted" : st.error());
     }},
    {"get_panel_digest", [](Ctx&) { return get_panel_digest(); }},
    // Asked every couple of seconds while a picker or the list is open; polling stops soon after
    // the asking does.
    {"get_discovery",
     [](Ctx& c) {
         DiscoveryService& discovery = *DiscoveryService::process();
         discovery.want(discovery_interfaces(c.app.graph()));
         return Reply::value(discovery.json());
     }},
};

// Exact, case-sensitive match. A name present in both tables resolves to the one in kCommands. The
// returned pointer is used after this call, so the scripted entries need storage that outlives it.
const Entry* find_command(std::string_view name) {
    for (const Entry& e : kCommands) {
        if (e.name == name) return &e;
    }
    for (const Entry& e : scripted_commands()) {
        if (e.name == name) return &e;
    }
    return nullptr;
}

}  // namespace

Dispatcher::Dispatcher(Platform& platform) : platform_(platform) {}

// Calls already in progress keep the state they started with through their own shared reference;
// only later calls see the new one.
void Dispatcher::set_app(std::shared_ptr<AppState> app) {
    std::lock_guard lock(app_mutex_);
    app_ = std::move(app);
}

void Dispatcher::set_event_emitter(std::shared_ptr<EventEmitter> emitter) {
    std::lock_guard lock(app_mutex_);
    emitter_ = std::move(emitter);
}

std::shared_ptr<AppState> Dispatcher::app() const {
    std::lock_guard lock(app_mutex_);
    return app_;
}

// Keep these names in step with the command table: a name not listed here, scripted or unknown,
// counts as synchronous.
bool Dispatcher::is_async(std::string_view command) {
    return command == "confirm_discard" || command == "open_project" || command == "save_project_as" ||
           command == "check_update" || command == "install_update";
}

Reply Dispatcher::dispatch(std::string_view command, std::string_view args_json) {
    // The name is checked before the application state and the arguments, so an unknown command
    // gets the same error whatever else is wrong.
    const Entry* entry = find_command(command);
    if (entry == nullptr) return Reply::error("unknown command `" + std::string(command) + "`");
    const std::shared_ptr<AppState> app = this->app();
    if (!app) return Reply::error("command `" + std::string(command) + "` called before the application state exists");

    // No arguments at all reads as an empty argument object.
    auto parsed = args_json.find_first_not_of(" \t\r\n") == std::string_view::npos ? Result<Value>(Value{})
                                                                                   : json::parse(args_json);
    if (!parsed) return Reply::error("invalid args for command `" + std::string(command) + "`: " + parsed.error());
    Value root = std::move(parsed).value();
    // A literal `null` is accepted as no arguments, whereas an array such as `[1]` is refused
    // below.
    if (root.is_null()) root = Value::object();
    if (!root.is_object()) {
        return Reply::error("invalid args for command `" + std::string(command) + "`: " + "invalid type: " +
                            json::describe(root) + ", expected a map");
    }
    // Args keeps a reference to root and a view of command, so both must outlive the handler call.
    const Args args(command, root);
    std::shared_ptr<EventEmitter> emitter;
    {
        // The copy keeps this emitter alive for the whole call even if set_event_emitter replaces
        // it meanwhile.
        std::lock_guard lock(app_mutex_);
        emitter = emitter_;
    }
    Ctx ctx{*app, platform_, args, updater_, std::move(emitter)};
    try {
        // No lock is held here, so a handler waiting on a dialog or a download does not block
        // other calls from fetching the state.
        return entry->handler(ctx);
    } catch (const ArgError& e) {
        // ArgError does not derive from std::exception, so it needs its own catch clause.
        return Reply::error(e.message);
    } catch (const json::ReadError& e) {
        return Reply::error(e.message);
    } catch (const std::exception& e) {
        return Reply::error(e.what());
    }
}

}  // namespace plivon
