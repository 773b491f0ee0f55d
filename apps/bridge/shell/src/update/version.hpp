#pragma once
// Release versions: dot-separated decimal components ("0.2.2", "1.10"), compared number by number
// so that 0.10.0 is newer than 0.9.9. Missing trailing components count as 0.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivon::update {

struct Version {
    std::vector<std::uint32_t> parts;

    std::strong_ordering operator<=>(const Version& other) const;
    bool operator==(const Version& other) const { return (*this <=> other) == 0; }
    std::string text() const;
};

// nullopt for anything but 1 to 8 components of 1 to 9 digits each: a version also names a
// folder, so nothing else ("..", "1.0-beta/x") may pass.
std::optional<Version> parse_version(std::string_view text);

// The version of this build.
const Version& current_version();

}  // namespace plivon::update
