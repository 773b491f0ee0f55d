#!/usr/bin/env bash
# Signs a Plivon release with an Ed25519 key (OpenSSL) and prints its manifest.
#
#   scripts/sign-release.sh --new-key KEY.pem        make a signing key (keep it out of the repository)
#   scripts/sign-release.sh --public-key KEY.pem     print the public key for `update_public_key`
#   scripts/sign-release.sh KEY.pem BUNDLE.tar VERSION [NOTES] > latest.json
#
# The signature covers the release statement, exactly these bytes:
#   "plivon-release\nversion: <VERSION>\nsha256: <SHA-256 of BUNDLE, lower-case hex>\n"
# The manifest names the bundle by its file name, so put latest.json and the bundle in one folder.
set -euo pipefail

usage() { sed -n '4,6p' "$0" | sed 's/^# *//' >&2; exit 2; }

case "${1:-}" in
  --new-key)
    [ $# -eq 2 ] || usage
    [ ! -e "$2" ] || { echo "sign-release: $2 exists; not overwriting a key" >&2; exit 1; }
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    exit 0 ;;
  --public-key)
    [ $# -eq 2 ] || usage
    # The DER form of an Ed25519 public key ends with the 32 raw bytes.
    openssl pkey -in "$2" -pubout -outform DER | tail -c 32 | base64 -w0
    echo
    exit 0 ;;
esac

[ $# -eq 3 ] || [ $# -eq 4 ] || usage
key=$1 bundle=$2 version=$3 notes=${4:-}
# The plain form the program writes its version in: no leading zeros, 1 to 8 numbers.
if ! [[ "$version" =~ ^(0|[1-9][0-9]{0,8})(\.(0|[1-9][0-9]{0,8})){0,7}$ ]]; then
  echo "sign-release: '$version' is not a version like 0.3.0" >&2
  exit 1
fi
[ -f "$bundle" ] || { echo "sign-release: $bundle is not a file" >&2; exit 1; }

sha256=$(sha256sum "$bundle" | cut -d' ' -f1)
statement=$(mktemp)
trap 'rm -f "$statement"' EXIT
printf 'plivon-release\nversion: %s\nsha256: %s\n' "$version" "$sha256" >"$statement"
signature=$(openssl pkeyutl -sign -inkey "$key" -rawin -in "$statement" | base64 -w0)

python3 - "$version" "$(basename "$bundle")" "$sha256" "$signature" "$notes" <<'PY'
import json, sys
version, url, sha256, signature, notes = sys.argv[1:]
print(json.dumps({"version": version, "notes": notes or None, "url": url,
                  "sha256": sha256, "signature": signature}, indent=2))
PY
