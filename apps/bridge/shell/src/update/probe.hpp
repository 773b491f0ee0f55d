#pragma once
// Asks an application tree's program which version it is, before that program is trusted with a
// start: a tree that cannot run (a library missing, a broken loader) or that is not the version
// its folder claims is found here instead of by every later start.
#include <chrono>
#include <filesystem>

#include "result.hpp"
#include "update/version.hpp"

namespace plivon::update {

// A program that answers neither in this time nor ever is not one to start.
inline constexpr std::chrono::seconds kProbeTimeout{10};

// Runs `program --version` (stdin from /dev/null, output captured, killed after `timeout`). Ok
// when it exits 0 having printed the line "plivon <expected>"; else an error that says what it did
// instead (its first line of output, its exit status, or the time it took).
Status probe_program(const std::filesystem::path& program, const Version& expected,
                     std::chrono::milliseconds timeout = kProbeTimeout);

}  // namespace plivon::update
