#pragma once
// The commands' platform on the desktop. Dialogs are shown by the main thread while the calling
// worker waits for the answer; called on the main thread they refuse instead of freezing it.
#include "core/platform.hpp"

namespace plivon::desktop {

class DesktopShell;

class GtkPlatform final : public Platform {
public:
    explicit GtkPlatform(DesktopShell& shell) : shell_(shell) {}

    FilePick pick_open_file(const FileFilter& filter) override;
    FilePick pick_save_file(const FileFilter& filter, const std::string& suggested_name) override;
    bool confirm_discard() override;
    Status open_debugger() override;
    Status restart() override;

private:
    FilePick pick_file(bool save, const FileFilter& filter, const std::string& suggested_name);

    DesktopShell& shell_;
};

}  // namespace plivon::desktop
