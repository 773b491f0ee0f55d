#!/usr/bin/env bash
# Builds Plivon and its view and runs it. Arguments are passed to plivon (see `plivon --help`).
# Without arguments: the desktop window when a display is present ($DISPLAY or $WAYLAND_DISPLAY),
# headless mode otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
(
  cd apps/bridge/ui
  [ -d node_modules ] || npm ci --no-audit --no-fund
  npm run build >/dev/null
)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target plivon
exe=build/apps/bridge/shell/plivon

if [ $# -gt 0 ]; then
  exec "$exe" "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe" --headless
fi
exec "$exe"
