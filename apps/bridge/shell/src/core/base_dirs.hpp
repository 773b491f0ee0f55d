#pragma once
// The XDG base-directory variables, read the way the convention asks.
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace plivon {

// The variable's value when it is an absolute path. Relative values are ignored: they would
// silently depend on the directory the application was started from.
inline std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    std::filesystem::path p(v);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

}  // namespace plivon
