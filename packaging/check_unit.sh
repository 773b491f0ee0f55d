#!/usr/bin/env bash
# Checks the headless service's unit as systemd reads it: the engine parses DMX from the network, so
# the sandbox must rate "OK" (exposure at most 3.0) in systemd's own analysis, while the two rights
# the engine uses (real-time priority, forced receive buffers) stay granted.
# Usage: packaging/check_unit.sh UNIT_FILE
set -euo pipefail
unit=$1
limit=3.0

if ! command -v systemd-analyze >/dev/null; then
  echo "check_unit: systemd-analyze is not installed (Debian package systemd); skipped"
  exit 77
fi

report=$(systemd-analyze security --offline=true --no-pager "$unit" 2>&1) || {
  echo "$report" >&2
  echo "check_unit: systemd-analyze could not rate $unit" >&2
  exit 1
}
status=0
exposure=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$report")
echo "exposure: ${exposure:-?} (at most $limit)"
if [ -z "$exposure" ] || ! awk -v e="$exposure" -v l="$limit" 'BEGIN { exit !(e <= l) }'; then
  grep '✗' <<<"$report" >&2 || true
  echo "check_unit: exposure ${exposure:-unknown} is above $limit" >&2
  status=1
fi

# systemd marks with ✗ what the unit allows; these two must stay allowed for the engine's pacing.
for allowed in 'RestrictRealtime=' 'CapabilityBoundingSet=~CAP_SYS_(NICE|RESOURCE)' 'CapabilityBoundingSet=~CAP_NET_ADMIN'; do
  if ! grep -qF "✗ $allowed " <<<"$report"; then
    echo "check_unit: the unit no longer allows what '$allowed' covers" >&2
    status=1
  fi
done

# Exactly these capabilities, raised for the unprivileged dynamic user.
for key in AmbientCapabilities CapabilityBoundingSet; do
  granted=$(sed -n "s/^$key=//p" "$unit" | tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' ')
  if [ "$granted" != "CAP_NET_ADMIN CAP_SYS_NICE " ]; then
    echo "check_unit: $key grants '$granted', expected CAP_NET_ADMIN and CAP_SYS_NICE" >&2
    status=1
  fi
done

# Readiness and the watchdog: systemd waits for READY=1 and restarts an engine that stops pinging.
grep -qx 'Type=notify' "$unit" || { echo "check_unit: the service is not Type=notify" >&2; status=1; }
grep -q '^WatchdogSec=[1-9]' "$unit" || { echo "check_unit: the service has no watchdog" >&2; status=1; }
exit $status
