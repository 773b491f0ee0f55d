#pragma once
// The first thing plivon does: when a newer complete version has been installed by the updater,
// replace this process by it, with the same arguments and environment.
namespace plivon::update {

// Returns only when this program should go on running: nothing newer is installed, the newer
// program has already been started in this chain of launches (a loop, for example a bundle whose
// program reports an older version than its folder), or starting it failed (said on stderr).
void launch_newest_installed(char** argv);

}  // namespace plivon::update
