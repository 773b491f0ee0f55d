#pragma once
// Whole-file reads and writes for the working graph, projects and the feature file. Failures carry
// the operating system's message.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/graph.hpp"
#include "result.hpp"

namespace plivon {

// The most any file the application reads may hold. The largest graph the engine can run is a few
// megabytes (1024 routes with inputs, mirrors and canvas positions write as 2.3 MB), so this leaves
// room for many times that, while the worst a hostile file of this size can cost the parser stays
// near 600 MB instead of exhausting memory.
inline constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t(64) << 20;

// The whole file. Refuses, without reading, what is not a regular file ("Is a directory", "not a
// regular file": a device such as /dev/zero or a FIFO would never end or block) and files larger
// than kMaxFileBytes ("larger than 64 MiB"); other failures carry the operating system's message.
Result<std::string> read_file(const std::filesystem::path& path);

// Creates or truncates; a plain write, not atomic.
Status write_file(const std::filesystem::path& path, std::string_view bytes);

// The temporary file beside `path` used by the atomic write: its extension replaced by "json.tmp"
// (config.json -> config.json.tmp, show.plivon -> show.json.tmp).
std::filesystem::path temp_path_for(const std::filesystem::path& path);

// Creates the parent directories, writes the pretty graph to temp_path_for(path), flushes it to
// disk and renames it over `path`, so a reader sees the old file or the new one, never half of
// one. When `path` is a symbolic link the file it points at is replaced instead (the temporary file
// beside that one) and the link stays. The new file keeps the replaced one's permission bits. The
// temporary file is left behind when a step fails.
Status save_graph_atomic(const std::filesystem::path& path, const RoutingGraph& graph);

// Keeps the bytes of a working graph file that could not be loaded beside it, as
// "config.rejected-<UTC yyyymmddThhmmssZ>.json", adding "-2", "-3", ... when that name is taken:
// an earlier kept file is never overwritten. Returns the path written.
Result<std::filesystem::path> keep_rejected(const std::filesystem::path& config_path, std::string_view bytes,
                                            std::chrono::system_clock::time_point now);

// Moves a working graph file whose bytes could not be read (too large, no permission) out of the
// way under the same kind of name as keep_rejected, without ever replacing an existing file. The
// bytes stay exactly as they were. Refuses anything that is not a regular file: it is left alone.
// Returns the new path, or nullopt when there was no file.
Result<std::optional<std::filesystem::path>> move_aside_rejected(const std::filesystem::path& config_path,
                                                                 std::chrono::system_clock::time_point now);

}  // namespace plivon
