#!/usr/bin/env python3
"""What `plivon --headless` costs a rack machine: memory and start-up, end to end on loopback.

    python3 bench/headless_footprint.py build/apps/bridge/shell/plivon [N=512] [seconds=5]

Prints, for the given program:
  - `plivon --version`: the median wall and CPU time of 30 runs (loading the program and its
    libraries);
  - headless with the default working graph (a first run, nothing to send): the time until the
    first status line, then the resident memory (VmRSS) after `seconds`;
  - headless bridging N sACN universes on loopback (sources of 32 universes on one port, each
    universe routed to an sACN output sent to 127.0.0.1), with this script sending every universe
    at 44 Hz: resident memory after `seconds` of traffic, and the output datagrams it got back;
  - whether the running engine mapped a GTK, WebKit or JavaScriptCore library.
Each run has its own temporary configuration home; nothing leaves 127.0.0.0/8.
"""
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from proc_memory import rss_kib

DESKTOP_LIBRARIES = ("libgtk-3", "libwebkit2gtk", "libjavascriptcoregtk")


def e131_data(universe, sequence, level):
    slots = bytes([level]) * 512
    dmp = bytes([0x72, 0x0B]) + bytes([0x02, 0xA1, 0x00, 0x00, 0x00, 0x01]) + (513).to_bytes(2, "big") + b"\x00" + slots
    framing_len = 77 + len(dmp)
    framing = ((0x7000 | framing_len).to_bytes(2, "big") + (2).to_bytes(4, "big") + b"footprint".ljust(64, b"\x00")
               + bytes([100]) + (0).to_bytes(2, "big") + bytes([sequence & 0xFF, 0]) + universe.to_bytes(2, "big"))
    root_len = 22 + len(framing) + len(dmp)
    root = ((0x0010).to_bytes(2, "big") + (0).to_bytes(2, "big") + b"ASC-E1.17\x00\x00\x00"
            + (0x7000 | root_len).to_bytes(2, "big") + (4).to_bytes(4, "big") + bytes(range(16)))
    return root + framing + dmp


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def bridge_graph(n, sacn_in, sacn_out):
    sources = []
    for s in range((n + 31) // 32):
        universes = list(range(s * 32 + 1, min(n, s * 32 + 32) + 1))
        sources.append({
            "id": s + 1, "label": f"Desk {s + 1}", "kind": {"kind": "sacn", "port": sacn_in, "universes": universes},
            "iface": "lo", "enabled": True,
            "universe_map": [{"wire": u, "local": k, "enabled": True} for k, u in enumerate(universes)],
        })
    routes = [{
        "id": i + 1, "output": 1, "out_universe": i + 1, "output_enabled": True, "policy": "single",
        "inputs": [{"source": i // 32 + 1, "local_universe": i % 32, "scale": 255, "honor_priority": False,
                    "enabled": True, "solo": False}],
        "master": 255,
        "failover": {"ttl_ms": 2000, "on_signal_loss": "hold_last_look", "auto_return": False, "xfade_ms": 0},
        "manual_override": None, "enabled": True, "mirrors": [],
        "modifiers": {"invert": False, "limit": 255, "range_from": 1, "range_to": 512},
    } for i in range(n)]
    return {
        "version": 2, "sources": sources,
        "outputs": [{"id": 1, "label": "Loopback", "kind": "sacn", "iface": "lo", "target": {"unicast": "127.0.0.1"},
                     "port": sacn_out, "enabled": True, "priority": 100, "patch": None}],
        "routes": routes,
        "master": {"level": 255, "blackout": False, "fade_ms": 0},
        "frame_hz": 44.0,
    }


def desktop_mappings(pid):
    with open(f"/proc/{pid}/maps") as f:
        return sorted({line.split()[-1] for line in f if any(lib in line for lib in DESKTOP_LIBRARIES)})


def version_time(plivon, runs=30):
    """Median wall time and median CPU time (user + system; less disturbed by a busy machine)."""
    wall, cpu = [], []
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.Popen([plivon, "--version"], stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(proc.pid, 0)
        wall.append(time.perf_counter() - start)
        cpu.append(usage.ru_utime + usage.ru_stime)
        proc.returncode = os.waitstatus_to_exitcode(status)
    return statistics.median(wall), statistics.median(cpu)


class Headless:
    def __init__(self, plivon, project=None):
        self.home = tempfile.TemporaryDirectory(prefix="plivon-footprint-")
        env = dict(os.environ, XDG_CONFIG_HOME=self.home.name, XDG_DATA_HOME=self.home.name)
        args = [plivon, "--headless"]
        if project is not None:
            path = os.path.join(self.home.name, "show.plivon")
            with open(path, "w") as f:
                json.dump(project, f)
            args.append(path)
        self.started = time.perf_counter()
        self.proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.first_line = self.proc.stdout.readline()
        self.first_line_after = time.perf_counter() - self.started

    def stop(self):
        self.proc.terminate()
        self.proc.wait(20)
        self.home.cleanup()


def main():
    plivon = os.path.abspath(sys.argv[1])
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 512
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 5.0

    print(f"program: {plivon}")
    wall, cpu = version_time(plivon)
    print(f"--version: median {wall * 1000:.1f} ms wall, {cpu * 1000:.1f} ms CPU over 30 runs")

    idle = Headless(plivon)
    time.sleep(seconds)
    print(f"headless, default graph: first status line after {idle.first_line_after * 1000:.0f} ms "
          f"({idle.first_line.strip()!r}), RSS {rss_kib(idle.proc.pid)} KiB after {seconds:.0f} s, "
          f"desktop libraries mapped: {desktop_mappings(idle.proc.pid) or 'none'}")
    idle.stop()

    rx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    rx.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 24)
    rx.bind(("127.0.0.1", 0))
    rx.setblocking(False)
    sacn_in = free_udp_port()
    bridge = Headless(plivon, bridge_graph(n, sacn_in, rx.getsockname()[1]))
    tx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    packets = [bytearray(e131_data(u, 0, 128)) for u in range(1, n + 1)]
    received = 0
    period = 1 / 44
    deadline = time.monotonic()
    end = deadline + seconds
    seq = 0
    while time.monotonic() < end:
        seq = (seq + 1) & 0xFF
        for p in packets:
            p[111] = seq
            tx.sendto(p, ("127.0.0.1", sacn_in))
        while True:
            try:
                rx.recv(2048)
                received += 1
            except BlockingIOError:
                break
        deadline += period
        pause = deadline - time.monotonic()
        if pause > 0:
            time.sleep(pause)
    print(f"headless, {n} universes bridged: first status line after {bridge.first_line_after * 1000:.0f} ms, "
          f"RSS {rss_kib(bridge.proc.pid)} KiB after {seconds:.0f} s of 44 Hz input, "
          f"{received} output datagrams received, desktop libraries mapped: {desktop_mappings(bridge.proc.pid) or 'none'}")
    bridge.stop()


if __name__ == "__main__":
    main()
