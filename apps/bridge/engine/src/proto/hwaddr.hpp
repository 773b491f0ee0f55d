#pragma once
// An interface's hardware address, which node announcements carry so a controller can tell two
// nodes behind one address apart.
#include <optional>
#include <string_view>

#include "proto/artnet_poll.hpp"

namespace plivon {

// Nothing when the interface is unknown or has no Ethernet-style address.
std::optional<MacAddress> hardware_address(std::string_view iface);

}  // namespace plivon
