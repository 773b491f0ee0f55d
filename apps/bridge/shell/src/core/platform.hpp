#pragma once
// What the commands need from the desktop around them: native file dialogs, the discard
// confirmation, the debugger window and a process restart. The desktop layer implements it; tests
// script it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"

namespace plivon {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// The only filter the project dialogs offer.
inline const FileFilter& project_file_filter() {
    static const FileFilter filter{"Plivon project", {"plivon", "json"}};
    return filter;
}

// nullopt: the user cancelled. An error: the chosen entry could not be turned into a path.
using FilePick = std::optional<Result<std::filesystem::path>>;

class Platform {
public:
    virtual ~Platform() = default;
    // Single-file open dialog, no title and no start directory. Blocks the calling thread (never the
    // main thread) until the user answers.
    virtual FilePick pick_open_file(const FileFilter& filter) = 0;
    // Save dialog suggesting `suggested_name`.
    virtual FilePick pick_save_file(const FileFilter& filter, const std::string& suggested_name) = 0;
    // "You have unsaved changes. Discard them?"; true only when "Discard" was chosen.
    virtual bool confirm_discard() = 0;
    // Opens or focuses the debugger window; the window shell's message when it cannot be built.
    virtual Status open_debugger() = 0;
    // Restarts the application process; does not return when that works. The reason when it could
    // not, and the application (its output too) then runs on as before.
    virtual Status restart() = 0;
};

}  // namespace plivon
