#pragma once
// Standard base64 (A-Z a-z 0-9 + /, "=" padding); a 512-byte frame becomes 684 characters.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plivon {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// Nothing when the text is not padded base64 of the standard alphabet.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace plivon
