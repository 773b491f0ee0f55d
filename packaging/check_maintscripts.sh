#!/usr/bin/env bash
# Runs the package's maintainer scripts through install, upgrade, removal and purge as dpkg calls
# them on a machine run by systemd, and checks what they ask of systemd: nothing started on a fresh
# install, a restart on upgrade, a stop before the files go. systemd's tools are stand-ins that
# record their calls, inside a private mount namespace, so the machine itself is left alone.
# Usage: packaging/check_maintscripts.sh CONTROL_DIR   (the package's control files: dpkg-deb -e)
set -euo pipefail
control=$(cd "$1" && pwd)

if [ "${2:-}" != --inside ]; then
  if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "check_maintscripts: needs root and mount namespaces (unshare -m); skipped"
    exit 77
  fi
  exec unshare -m bash "$0" "$control" --inside
fi

# A private /run with the directory that says "systemd runs here", and recording stand-ins for
# the programs the scripts call.
mount -t tmpfs tmpfs /run
mkdir -p /run/systemd/system /run/stubs
log=/run/stubs/calls
for tool in deb-systemd-helper deb-systemd-invoke systemctl; do
  cat >/run/stubs/$tool <<EOF
#!/bin/sh
echo "$tool \$*" >>$log
# was-enabled answers from the test's notion of the admin's choice.
[ "\$1 \$2" != "--quiet was-enabled" ] || [ -e /run/stubs/enabled ]
EOF
  chmod 755 /run/stubs/$tool
  target=$(command -v $tool || echo /usr/bin/$tool)
  [ -e "$target" ] || { echo "check_maintscripts: $tool is not installed; skipped"; exit 77; }
  mount --bind /run/stubs/$tool "$target"
  [ "$target" = /usr/bin/$tool ] || [ ! -e /usr/bin/$tool ] || mount --bind /run/stubs/$tool /usr/bin/$tool
done

status=0
unit=plivon-headless.service
# step NAME EXPECTED_INVOCATIONS SCRIPT ARGS...: runs one maintainer script and compares the
# service starts, stops and restarts it asked for.
step() {
  local name=$1 expected=$2 script=$3
  shift 3
  : >$log
  if ! "$control/$script" "$@"; then
    echo "check_maintscripts: $name: $script $* failed" >&2
    status=1
  fi
  local got
  got=$(grep '^deb-systemd-invoke ' $log | sed 's/^deb-systemd-invoke //' | paste -sd ';' || true)
  if [ "$got" != "$expected" ]; then
    echo "check_maintscripts: $name: $script $* invoked '$got', expected '$expected'" >&2
    sed 's/^/  /' $log >&2
    status=1
  fi
  echo "$name: $script $* -> ${got:-(no start or stop)}"
}

# A fresh install starts nothing: the admin enables the service once the project is in place.
rm -f /run/stubs/enabled
step "install" "" postinst configure
grep -q "^deb-systemd-helper update-state $unit" $log || { echo "check_maintscripts: install does not record the unit's state" >&2; status=1; }
# The admin enabled it; an upgrade keeps the old program running until the new one is unpacked,
# then restarts the service with it (deb-systemd-invoke leaves a disabled, stopped unit alone).
touch /run/stubs/enabled
step "upgrade (old prerm)" "" prerm upgrade 0.2.3-1
step "upgrade (new postinst)" "restart $unit" postinst configure 0.2.2-1
grep -q "^deb-systemd-helper enable $unit" $log || { echo "check_maintscripts: upgrade drops the admin's enable" >&2; status=1; }
# Removal stops it while its program is still there (termination packets go out), then masks it.
step "remove (prerm)" "stop $unit" prerm remove
step "remove (postrm)" "" postrm remove
grep -q "^deb-systemd-helper mask $unit" $log || { echo "check_maintscripts: removal does not mask the unit" >&2; status=1; }
step "purge" "" postrm purge
grep -q "^deb-systemd-helper purge $unit" $log || { echo "check_maintscripts: purge does not forget the unit" >&2; status=1; }
exit $status
