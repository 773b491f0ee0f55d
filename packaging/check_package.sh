#!/usr/bin/env bash
# Builds the Debian package from a configured and built tree, then checks what it holds and that
# the packaged program runs. Usage: packaging/check_package.sh BUILD_DIR
set -euo pipefail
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
  ./usr/share/plivon/ui/index.html
  ./usr/share/applications/org.plivon.Plivon.desktop
  ./usr/share/icons/hicolor/scalable/apps/org.plivon.Plivon.svg
  ./usr/share/metainfo/org.plivon.Plivon.metainfo.xml
  ./usr/lib/systemd/system/plivon-headless.service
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
dpkg-deb -f "$deb" Depends | sed 's/^/depends: /'
exit $status
