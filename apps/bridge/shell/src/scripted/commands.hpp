#pragma once
// Commands for scripted clients: show-control scripts, test harnesses and clients of the older
// fixed configuration, which change the graph one item at a time or through the fixed Art-Net/sACN
// view (core/fixed_config.hpp). The window's view never sends these: it edits the graph itself and sends it
// whole. They stay because outside callers rely on their names, arguments and answers.
#include <span>

#include "core/command_context.hpp"

namespace plivon::commands {

std::span<const Entry> scripted_commands();

}  // namespace plivon::commands
