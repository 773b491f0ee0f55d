/*
 * Converts between FixedConfig, its JSON and the routing graph. Text or a parsed value goes
 * through read_config_value, which fills a default FixedConfig field by field through Fields. In
 * the other direction config_to_json writes the keys, and graph_from_config hands that text to
 * load_graph instead of building routes itself. project_output and fixed_config_of go back from a
 * graph and lose detail: they take the first matching source and output, and of a route only its
 * first input.
 */
#include "core/fixed_config.hpp"

#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "core/project.hpp"
#include "json/strict.hpp"
#include "migrate/load_graph.hpp"

namespace plivon {

namespace {

// A float written with the fewest digits that read back as the same 32-bit value (2 -> 2.0,
// 0.1 -> 0.1, not 0.10000000149011612).
double shortest_double(float f) {
    std::array<char, 64> buf{};
    // The shortest form of a float is far below 64 characters, so there is room left for the
    // terminator that strtod needs.
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), f);
    *res.ptr = '\0';
    return std::strtod(buf.data(), nullptr);
}

nlohmann::ordered_json output_config_json(const FixedOutput& c) {
    nlohmann::ordered_json targets = nlohmann::ordered_json::object();
    // JSON keys are strings, so local universe 3 going to 7 is written as "3": 7;
    // read_output_config turns the key back into a number.
    for (const auto& [local, out] : c.targets) targets[std::to_string(local)] = out;
    nlohmann::ordered_json disabled = nlohmann::ordered_json::array();
    for (auto u : c.disabled) disabled.push_back(u);
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["enabled"] = c.enabled;
    j["iface"] = c.iface;
    j["target"] = c.target;
    j["port"] = c.port;
    j["targets"] = std::move(targets);
    j["disabled"] = std::move(disabled);
    return j;
}

// A record read either from an object (every key optional) or from an array holding the fields in
// declared order; a short array leaves the remaining fields at their defaults.
class Fields {
public:
    // Keeps a pointer into `v` for the array form, so the value must outlive this object. Exactly
    // one of items_ and object_ is set, and field() chooses by items_.
    Fields(const json::Value& v, std::string_view name, std::size_t count) {
        if (v.is_array()) {
            items_ = &v.items();
            if (items_->size() > count) {
                json::fail("invalid length " + std::to_string(items_->size()) + ", expected " + std::string(name) +
                           " with " + std::to_string(count) + " elements");
            }
        } else {
            object_.emplace(v, name);
        }
    }

    // Field number `index` (declared order) named `key`, or nullptr when absent.
    const json::Value* field(std::size_t index, std::string_view key) const {
        // With the array ["eth0"], index 0 gives the interface and indexes 1 to 3 give nullptr, so
        // read() leaves those fields untouched.
        if (items_) return index < items_->size() ? &(*items_)[index] : nullptr;
        return object_->find(key);
    }

    template <class T>
    void read(std::size_t index, std::string_view key, T& out) const {
        if (const json::Value* v = field(index, key)) out = json::as<T>(*v);
    }

private:
    const std::vector<json::Value>* items_ = nullptr;
    std::optional<json::Object> object_;
};

FixedOutput read_output_config(const json::Value& v, FixedOutput c) {
    Fields f(v, "struct OutputConfig", 6);
    f.read(0, "enabled", c.enabled);
    f.read(1, "iface", c.iface);
    f.read(2, "target", c.target);
    f.read(3, "port", c.port);
    if (const json::Value* t = f.field(4, "targets")) {
        // A given "targets" replaces the map as a whole; entries already in `c` are not merged
        // with it.
        c.targets.clear();
        for (const json::Member& m : json::as_map(*t)) c.targets[json::key_as<std::uint8_t>(m.key)] = json::as<std::uint16_t>(m.value);
    }
    f.read(5, "disabled", c.disabled);
    return c;
}

FixedConfig read_config_value(const json::Value& v) {
    Fields f(v, "struct Config", 4);
    FixedConfig c;
    f.read(0, "input_iface", c.input_iface);
    if (const json::Value* a = f.field(1, "artnet")) c.artnet = read_output_config(*a, FixedOutput{});
    // Only an absent section takes the sACN port; a section without "port" takes 6454 like any other.
    if (const json::Value* s = f.field(2, "sacn")) c.sacn = read_output_config(*s, FixedOutput{});
    f.read(3, "refresh_hz", c.refresh_hz);
    return c;
}

}  // namespace

Result<FixedConfig> read_config(std::string_view json_text) { return json::read_text(json_text, read_config_value); }

Result<FixedConfig> config_from_value(const json::Value& value) { return json::read(value, read_config_value); }

nlohmann::ordered_json config_to_json(const FixedConfig& config) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["input_iface"] = config.input_iface;
    j["artnet"] = output_config_json(config.artnet);
    j["sacn"] = output_config_json(config.sacn);
    j["refresh_hz"] = shortest_double(config.refresh_hz);
    return j;
}

std::string write_config_compact(const FixedConfig& config) {
    return config_to_json(config).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<RoutingGraph> graph_from_config(const FixedConfig& config) {
    std::string text;
    try {
        // Unlike write_config_compact, this dump uses the strict handler: text that is not UTF-8
        // throws and becomes the returned error, so altered names never reach the graph.
        text = config_to_json(config).dump();
    } catch (const std::exception& e) {
        return Error{e.what()};
    }
    return load_graph(text);
}

RoutingGraph default_graph() {
    auto g = graph_from_config(FixedConfig{});
    return g ? std::move(g).value() : empty_graph();
}

FixedOutput project_output(const RoutingGraph& graph, OutputKind kind) {
    FixedOutput c;
    c.port = protocol_of(kind).info.default_port;
    const Output* out = nullptr;
    for (const Output& o : graph.outputs) {
        if (o.kind == kind) {
            out = &o;
            break;
        }
    }
    // Without an output of this kind the defaults stand: not enabled, the protocol's default port,
    // and an empty disabled list even though nothing is routed.
    if (out == nullptr) return c;

    std::array<bool, NU> present{};
    for (const Route& r : graph.routes) {
        if (r.output != out->id || r.inputs.empty()) continue;
        const std::uint8_t local = r.inputs.front().local_universe;
        if (local < NU) present[local] = true;
        // Only a differing universe is listed: local 3 sent to 3 adds nothing, local 3 sent to 7
        // adds targets[3] = 7. A missing entry therefore means "same number", unless the universe
        // is in `disabled`.
        if (r.out_universe != local) c.targets[local] = r.out_universe;
    }
    for (std::uint8_t u = 0; u < NU; ++u) {
        if (!present[u]) c.disabled.push_back(u);
    }
    c.enabled = out->enabled;
    c.iface = out->iface;
    c.port = out->port;
    // Multicast reads back as "broadcast": the fixed configuration knows only broadcast and unicast.
    c.target = out->target.kind == Target::Kind::unicast ? out->target.address.to_string() : "broadcast";
    return c;
}

FixedConfig fixed_config_of(const RoutingGraph& graph) {
    FixedConfig c;
    for (const Source& s : graph.sources) {
        if (std::holds_alternative<Manet3Kind>(s.kind)) {
            c.input_iface = s.iface;
            break;
        }
    }
    c.artnet = project_output(graph, OutputKind::art_net);
    c.sacn = project_output(graph, OutputKind::sacn);
    // Not taken from the graph: whatever rate a configuration was read with, this view reports
    // 2.0.
    c.refresh_hz = 2.0f;
    return c;
}

}  // namespace plivon
