#!/usr/bin/env bash
# Takes a screenshot of the real application window under a private Xvfb (no window manager) and
# writes it to docs/window.png (or the path given). The application runs on an empty working graph
# in a temporary configuration home, so nothing is sent anywhere.
# Usage: scripts/screenshot.sh [OUTPUT.png]   (after scripts/run.sh or a build of plivon and the view)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/window.png}
exe=build/apps/bridge/shell/plivon
[ -x "$exe" ] || { echo "build plivon first (bash scripts/run.sh --version)" >&2; exit 2; }
[ -f apps/bridge/ui/dist/index.html ] || { echo "build the view first (npm ci && npm run build in apps/bridge/ui)" >&2; exit 2; }

tmp=$(mktemp -d)
xvfb_pid="" app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill -TERM "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$tmp/display")"

mkdir -p "$tmp/config/org.plivon.Plivon"
echo '{"version":2,"sources":[],"outputs":[],"routes":[],"master":{"level":255,"blackout":false,"fade_ms":0},"frame_hz":44.0}' \
  >"$tmp/config/org.plivon.Plivon/config.json"
XDG_CONFIG_HOME="$tmp/config" NO_AT_BRIDGE=1 "$exe" >"$tmp/plivon.log" 2>&1 &
app_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Plivon$' | head -n 1)
sleep 3  # the first paint of the page comes after the window is mapped
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "wrote $out"
