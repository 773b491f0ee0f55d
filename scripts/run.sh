#!/usr/bin/env bash
# Builds Plivon and runs it. Arguments are passed to plivon (see `plivon --help`). Without
# arguments: headless mode on a machine without a display, else the usage text until the desktop
# window exists.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target plivon
exe=build/apps/bridge/shell/plivon

if [ $# -gt 0 ]; then
  exec "$exe" "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe" --headless
fi
exec "$exe" --help
