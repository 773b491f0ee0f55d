#pragma once
// The first thing plivon does: when a newer complete version has been installed by the updater,
// replace this process by it, with the same arguments and environment.
//
// Installed updates belong to the desktop application, whose window is the only updater: the
// window and the one-shot commands (check, migrate, --version, ...) of the same user hand over,
// so that they read the files the newer window writes. `--headless` never does: it is what system
// services and rack machines run, where a folder of "versions" in the state directory was never
// an update anyone chose and would replace the packaged program for good, even after an upgrade
// of the package.
namespace plivon::update {

// Returns only when this program should go on running: this is a headless start, nothing newer
// is installed, the newer program has already been started in this chain of launches (a loop,
// for example a bundle whose program reports an older version than its folder), or no installed
// version starts. Each installed version must be whole (with a window when this program has one)
// and is first asked for its version (update/probe.hpp); one that is not whole or does not answer
// as its folder says is passed over with a message on stderr naming its folder, and the next older
// one, down to this program, is tried.
void launch_newest_installed(char** argv);

}  // namespace plivon::update
