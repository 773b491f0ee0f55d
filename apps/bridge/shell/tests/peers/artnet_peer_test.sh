#!/usr/bin/env bash
# An independent Art-Net node (dmxnet) in one network namespace, `plivon discover` in another,
# joined by a veth pair: Plivon's ArtPoll must reach the node, and the node's ArtPollReply must be
# listed with its name, address and output port-address. Nothing leaves the namespaces.
# Usage: artnet_peer_test.sh PLIVON NODE_MODULES
set -euo pipefail
plivon=$1
modules=$2
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v node >/dev/null || [ ! -d "$modules/dmxnet" ]; then
  echo "node or $modules/dmxnet is missing (npm ci in apps/bridge/ui installs it)" >&2
  exit 77
fi
modules=$(cd "$modules" && pwd)

a=plvpa$$ b=plvpb$$ tmp=$(mktemp -d)
cleanup() {
  ip netns del "$a" 2>/dev/null || true
  ip netns del "$b" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
ip netns add "$a"
ip netns add "$b"
ip link add "va$$" type veth peer name "vb$$"
ip link set "va$$" netns "$a"
ip link set "vb$$" netns "$b"
ip -n "$a" addr add 10.89.0.1/24 dev "va$$"
ip -n "$b" addr add 10.89.0.2/24 dev "vb$$"
for ns in "$a" "$b"; do ip -n "$ns" link set lo up; done
ip -n "$a" link set "va$$" up
ip -n "$b" link set "vb$$" up

ip netns exec "$b" node "$here/dmxnet_node.js" "$modules" 8 &
peer=$!
sleep 1
out=$(ip netns exec "$a" env HOME="$tmp" XDG_CONFIG_HOME="$tmp" XDG_DATA_HOME="$tmp" \
  "$plivon" discover --seconds 4 --json --interface "va$$")
wait "$peer" || true
echo "$out"
python3 - "$out" "va$$" <<'PY'
import json, sys
found = json.loads(sys.argv[1])
want = {"name": "dmxnetNode", "long_name": "dmxnet peer node", "address": "10.89.0.2",
        "interface": sys.argv[2], "outputs": [0x13]}
nodes = [{k: n[k] for k in want} for n in found["nodes"]]
if nodes != [want]:
    sys.exit(f"expected exactly {want}, listed {nodes}")
PY
