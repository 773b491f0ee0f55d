/*
 * Turns a "bridge:stats" payload into an EngineStatus, formats it as one line and decides whether
 * a log needs a new line. An empty optional stands for "no report yet" in both format_status and
 * status_changed.
 */
#include "core/status_line.hpp"

#include <nlohmann/json.hpp>

namespace plivon {

std::optional<EngineStatus> status_from_stats(std::string_view payload_json) {
    // With exceptions switched off, malformed text gives a discarded value instead of a throw.
    auto j = nlohmann::json::parse(payload_json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    try {
        EngineStatus s;
        // at() throws on a missing key and get() on a wrong type, so the catch below rejects the
        // whole payload; a half-filled status is never returned.
        s.running = j.at("running").get<bool>();
        s.signal = j.at("signal").get<bool>();
        s.in_pps = j.at("in_pps").get<std::uint32_t>();
        s.artnet_pps = j.at("artnet").at("out_pps").get<std::uint32_t>();
        s.sacn_pps = j.at("sacn").at("out_pps").get<std::uint32_t>();
        // "error" is optional: absent or null means no error.
        if (auto e = j.find("error"); e != j.end() && e->is_string()) s.error = e->get<std::string>();
        return s;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::string format_status(const std::optional<EngineStatus>& status) {
    if (!status) return "waiting for the engine";
    const EngineStatus& s = *status;
    std::string line = s.running ? "running" : "stopped";
    line += s.signal ? " | signal" : " | no signal";
    line += " | in " + std::to_string(s.in_pps) + " pps";
    line += " | Art-Net " + std::to_string(s.artnet_pps) + " pps";
    line += " | sACN " + std::to_string(s.sacn_pps) + " pps";
    if (s.error) line += " | error: " + *s.error;
    return line;
}

bool status_changed(const std::optional<EngineStatus>& logged, const std::optional<EngineStatus>& now) {
    if (logged.has_value() != now.has_value()) return true;
    if (!now) return false;
    return logged->running != now->running || logged->signal != now->signal || logged->error != now->error;
}

}  // namespace plivon
