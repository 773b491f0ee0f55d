#!/usr/bin/env bash
# Builds the two Debian packages (plivon: the engine; plivon-desktop: the window) from a configured
# and built tree, then checks what each holds and depends on, that the packaged program runs with and
# without the window's package and is hardened, what its maintainer scripts do, and what lintian says.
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
deb=$(ls "$work"/out/plivon_*.deb)
desktop_deb=$(ls "$work"/out/plivon-desktop_*.deb)
for d in "$deb" "$desktop_deb"; do echo "built $(basename "$d") ($(du -k "$d" | cut -f1) KiB)"; done
status=0

# holds DEB PATH...: every PATH is in the package.
holds() {
  local deb=$1 listing
  shift
  listing=$(dpkg-deb -c "$deb")
  for f in "$@"; do
    if ! grep -q " \./${f#/}\$" <<<"$listing"; then
      echo "check_package: $f is missing from $(basename "$deb")" >&2
      status=1
    fi
  done
}
# The engine: everything a rack machine runs, nothing of the window.
holds "$deb" /usr/bin/plivon /usr/lib/systemd/system/plivon-headless.service /usr/share/doc/plivon/copyright \
  /usr/share/doc/plivon/changelog.Debian.gz /usr/share/man/man1/plivon.1.gz
# The window: its module beside the engine's program, its view, its desktop entry.
holds "$desktop_deb" /usr/lib/plivon/plivon-desktop.so /usr/share/plivon/ui/index.html \
  /usr/share/applications/org.plivon.Plivon.desktop /usr/share/icons/hicolor/scalable/apps/org.plivon.Plivon.svg \
  /usr/share/metainfo/org.plivon.Plivon.metainfo.xml /usr/share/doc/plivon-desktop/copyright \
  /usr/share/doc/plivon-desktop/changelog.Debian.gz
# Neither ships a file of the other (dpkg would refuse to install both).
if overlap=$(comm -12 <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort) \
  <(dpkg-deb -c "$desktop_deb" | awk '$1 !~ /^d/ {print $6}' | sort)) && [ -n "$overlap" ]; then
  echo "check_package: both packages ship $overlap" >&2
  status=1
fi
if dpkg-deb -c "$deb" | grep -Eq ' \./usr/(lib/plivon/|share/plivon/|share/applications/)'; then
  echo "check_package: the engine package ships a part of the window" >&2
  status=1
fi

dpkg -x "$deb" "$work/root"
# The engine package alone, as a rack machine has it.
[ -x "$work/root/usr/bin/plivon" ] || { echo "check_package: usr/bin/plivon is not executable" >&2; status=1; }
grep -q '^ExecStart=/usr/bin/plivon --headless ' "$work/root/usr/lib/systemd/system/plivon-headless.service" || {
  echo "check_package: the unit does not start /usr/bin/plivon --headless" >&2
  status=1
}
# Fresh folders: no installed update may take over from the packaged program.
packaged() { env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" "$work/root/usr/bin/plivon" "$@"; }
version=$(packaged --version)
echo "packaged program: $version"
grep -q '^plivon [0-9]' <<<"$version" || { echo "check_package: --version printed '$version'" >&2; status=1; }
# Without the window's package, plivon without a command says what to install (exit 2, as with no display).
rc=0
said=$(packaged 2>&1) || rc=$?
if [ $rc -ne 2 ] || ! grep -q 'the window needs the plivon-desktop package' <<<"$said"; then
  echo "check_package: plivon without plivon-desktop exited $rc saying: $said" >&2
  status=1
fi

depends=$(dpkg-deb -f "$deb" Depends)
desktop_depends=$(dpkg-deb -f "$desktop_deb" Depends)
echo "plivon depends: $depends"
echo "plivon-desktop depends: $desktop_depends"
grep -q 'libsystemd0' <<<"$depends" || { echo "check_package: libsystemd0 is not a dependency" >&2; status=1; }
if grep -Eiq 'webkit|gtk|javascriptcore|libx11|wayland' <<<"$depends"; then
  echo "check_package: the engine package depends on desktop libraries" >&2
  status=1
fi
grep -q 'libwebkit2gtk-4\.1' <<<"$desktop_depends" || { echo "check_package: plivon-desktop does not depend on WebKitGTK" >&2; status=1; }
grep -q 'libgtk-3' <<<"$desktop_depends" || { echo "check_package: plivon-desktop does not depend on GTK" >&2; status=1; }
grep -qF "plivon (= $(dpkg-deb -f "$deb" Version))" <<<"$desktop_depends" || {
  echo "check_package: plivon-desktop does not depend on exactly this plivon" >&2
  status=1
}
# The window's module, installed beside the program, is the one the program loads.
dpkg -x "$desktop_deb" "$work/root"
loaded=$(packaged --version --window 2>&1) || true
[ "$loaded" = "$version" ] || { echo "check_package: with plivon-desktop, --version --window said: $loaded" >&2; status=1; }

# The changelog's latest entry is this package's version.
version=$(dpkg-deb -f "$deb" Version)
entry=$(zcat "$work/root/usr/share/doc/plivon/changelog.Debian.gz" | head -1)
grep -qF "plivon ($version) " <<<"$entry" || {
  echo "check_package: the changelog's first entry '$entry' is not version $version" >&2
  status=1
}

# Debian's hardening in the packaged program and the window's module: position-independent, full
# RELRO (read-only after relocation, bound at start), stack protector, fortified libc calls.
# hardened FILE NAME COMMAND...: COMMAND succeeds when FILE has it.
hardened() {
  local file=$1 name=$2
  shift 2
  if "$@"; then echo "hardening: $file: $name"; else
    echo "check_package: the packaged $file lacks $name" >&2
    status=1
  fi
}
for elf in usr/bin/plivon usr/lib/plivon/plivon-desktop.so; do
  dynamic=$(readelf -dW "$work/root/$elf")
  symbols=$(readelf --dyn-syms -W "$work/root/$elf")
  # A shared object is position-independent by nature; only the program carries the PIE flag.
  [ "$elf" != usr/bin/plivon ] || hardened $elf PIE grep -q 'FLAGS_1.*PIE' <<<"$dynamic"
  hardened $elf RELRO grep -q GNU_RELRO < <(readelf -lW "$work/root/$elf")
  hardened $elf BIND_NOW grep -Eq 'BIND_NOW|FLAGS_1.* NOW' <<<"$dynamic"
  hardened $elf "stack protector" grep -q __stack_chk_fail <<<"$symbols"
done
# Fortified calls appear only where the compiler knows a buffer's size at a libc call; the module,
# built with the same flags, has none such, so the program alone shows that the flags were used.
hardened usr/bin/plivon "fortified libc calls" grep -Eq '__[a-z_]+_chk(@| )' < <(readelf --dyn-syms -W "$work/root/usr/bin/plivon")

# The maintainer scripts, as dpkg runs them on a systemd machine.
dpkg-deb -e "$deb" "$work/control"
for script in postinst prerm postrm; do
  [ -x "$work/control/$script" ] || { echo "check_package: no executable $script" >&2; status=1; }
done
skipped=()
rc=0
bash "$here/check_maintscripts.sh" "$work/control" || rc=$?
case $rc in 0) ;; 77) skipped+=(maintainer-scripts) ;; *) status=1 ;; esac

# lintian, as an archive would run it: no error and no warning in either package.
if command -v lintian >/dev/null; then
  for d in "$deb" "$desktop_deb"; do
    if lintian --fail-on error,warning --display-info "$d" >"$work/lintian.txt" 2>&1; then
      echo "lintian: $(basename "$d"): no errors or warnings"
    else
      echo "check_package: lintian reports errors or warnings for $(basename "$d")" >&2
      status=1
    fi
    sed 's/^/lintian: /' "$work/lintian.txt"
  done
else
  echo "check_package: lintian is not installed (scripts/deps.sh installs it)"
  skipped+=(lintian)
fi

[ $status -eq 0 ] && [ ${#skipped[@]} -gt 0 ] && { echo "skipped: ${skipped[*]}"; exit 77; }
exit $status
