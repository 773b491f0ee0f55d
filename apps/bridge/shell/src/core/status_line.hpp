#pragma once
// The one-line engine status of headless mode, built from the "bridge:stats" events.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plivon {

struct EngineStatus {
    bool running = false;
    bool signal = false;
    std::uint32_t in_pps = 0;
    std::uint32_t artnet_pps = 0;
    std::uint32_t sacn_pps = 0;
    std::optional<std::string> error;
    bool operator==(const EngineStatus&) const = default;
};

// The fields of a "bridge:stats" payload; nothing when the text is not one.
std::optional<EngineStatus> status_from_stats(std::string_view payload_json);

// "running | signal | in 44 pps | Art-Net 44 pps | sACN 0 pps", with "| error: ..." when the engine
// refused a graph; "waiting for the engine" before the first report.
std::string format_status(const std::optional<EngineStatus>& status);

// Whether a log (not a terminal) gets a new line: the first report came, output started or stopped,
// DMX arrived or was lost, an engine error appeared, changed or cleared. Packet rates alone do not
// count: Art-Net goes out on change and otherwise about once a second, so its rate never settles.
bool status_changed(const std::optional<EngineStatus>& logged, const std::optional<EngineStatus>& now);

}  // namespace plivon
