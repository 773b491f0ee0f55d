#!/usr/bin/env bash
# Takes a screenshot of the real application window under a private Xvfb (no window manager) and
# writes it to docs/window.png (or the path given): a small real show in the editor while the engine
# bridges live sACN and Art-Net on loopback (scripts/window_screenshot.py says what it holds). The
# application runs in a temporary configuration home; nothing leaves this machine.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (after scripts/run.sh or a build of plivon and the view)
# Needs what the window test needs: Xvfb, WebKitWebDriver, python3-selenium, xdotool, and ImageMagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/window.png}
exe=build/apps/bridge/shell/plivon
[ -x "$exe" ] || { echo "build plivon first (bash scripts/run.sh --version)" >&2; exit 2; }
[ -f apps/bridge/ui/dist/index.html ] || { echo "build the view first (npm ci && npm run build in apps/bridge/ui)" >&2; exit 2; }
mkdir -p "$(dirname "$out")"
exec /usr/bin/python3 scripts/window_screenshot.py "$exe" apps/bridge/ui/dist "$out"
