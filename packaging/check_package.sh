#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, then checks what it holds, that the
# packaged program runs and is hardened, what its maintainer scripts do, and what lintian says.
# Usage: packaging/check_package.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  echo "check_package: cpack failed" >&2
  exit 1
}
deb=$(ls "$work"/out/*.deb)
echo "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

listing=$(dpkg-deb -c "$deb")
expected=(
  ./usr/bin/plivon
  ./usr/lib/plivon/plivon-desktop.so
  ./usr/share/plivon/ui/index.html
  ./usr/share/applications/org.plivon.Plivon.desktop
  ./usr/share/icons/hicolor/scalable/apps/org.plivon.Plivon.svg
  ./usr/share/metainfo/org.plivon.Plivon.metainfo.xml
  ./usr/lib/systemd/system/plivon-headless.service
  ./usr/share/doc/plivon/copyright
  ./usr/share/doc/plivon/changelog.Debian.gz
  ./usr/share/man/man1/plivon.1.gz
)
status=0
for f in "${expected[@]}"; do
  if ! grep -q " $f\$" <<<"$listing"; then
    echo "check_package: $f is missing from the package" >&2
    status=1
  fi
done

dpkg -x "$deb" "$work/root"
# The application tree in the package: the program and its view beside each other.
[ -x "$work/root/usr/bin/plivon" ] || { echo "check_package: usr/bin/plivon is not executable" >&2; status=1; }
desktop-file-validate "$work/root/usr/share/applications/org.plivon.Plivon.desktop" || status=1
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.plivon.Plivon.metainfo.xml" >/dev/null || status=1
grep -q '^ExecStart=/usr/bin/plivon --headless ' "$work/root/usr/lib/systemd/system/plivon-headless.service" || {
  echo "check_package: the unit does not start /usr/bin/plivon --headless" >&2
  status=1
}
# Fresh folders: no installed update may take over from the packaged program.
version=$(env XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$work/root/usr/bin/plivon" --version)
echo "packaged program: $version"
grep -q '^plivon [0-9]' <<<"$version" || { echo "check_package: --version printed '$version'" >&2; status=1; }
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
grep -q 'libsystemd0' <<<"$depends" || { echo "check_package: libsystemd0 is not a dependency" >&2; status=1; }

# The changelog's latest entry is this package's version.
version=$(dpkg-deb -f "$deb" Version)
entry=$(zcat "$work/root/usr/share/doc/plivon/changelog.Debian.gz" | head -1)
grep -qF "plivon ($version) " <<<"$entry" || {
  echo "check_package: the changelog's first entry '$entry' is not version $version" >&2
  status=1
}

# Debian's hardening in the packaged program: position-independent, full RELRO (read-only after
# relocation, bound at start), stack protector, fortified libc calls.
exe="$work/root/usr/bin/plivon"
dynamic=$(readelf -dW "$exe")
symbols=$(readelf --dyn-syms -W "$exe")
# hardened NAME COMMAND...: COMMAND succeeds when the program has it.
hardened() {
  local name=$1
  shift
  if "$@"; then echo "hardening: $name"; else
    echo "check_package: the packaged program lacks $name" >&2
    status=1
  fi
}
hardened PIE grep -q 'FLAGS_1.*PIE' <<<"$dynamic"
hardened RELRO grep -q GNU_RELRO < <(readelf -lW "$exe")
hardened BIND_NOW grep -Eq 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic"
hardened "stack protector" grep -q __stack_chk_fail <<<"$symbols"
hardened "fortified libc calls" grep -Eq '__[a-z_]+_chk(@| )' <<<"$symbols"

# The maintainer scripts, as dpkg runs them on a systemd machine.
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || { echo "check_package: no executable $script" >&2; status=1; }
done
skipped=()
rc=0
bash "$here/check_maintscripts.sh" "$work/control" || rc=$?
case $rc in 0) ;; 77) skipped+=(maintainer-scripts) ;; *) status=1 ;; esac

# lintian, as an archive would run it: no error and no warning.
if command -v lintian >/dev/null; then
  if lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.txt" 2>&1; then
    echo "lintian: no errors or warnings"
  else
    echo "check_package: lintian reports errors or warnings" >&2
    status=1
  fi
  sed 's/^/lintian: /' "$work/lintian.txt"
else
  echo "check_package: lintian is not installed (scripts/deps.sh installs it)"
  skipped+=(lintian)
fi

[ $status -eq 0 ] && [ ${#skipped[@]} -gt 0 ] && { echo "skipped: ${skipped[*]}"; exit 77; }
exit $status
