#!/usr/bin/env python3
"""Takes the README's picture of the real application window: a small real show in the editor while
light flows. The show is the view's README show (two desks, one the other's backup, a media server,
haze, house lights and followspots into three outputs), wired to this machine only: sources on "lo",
outputs unicast to 127.0.0.1 into a socket nobody reads. The engine runs and sACN and Art-Net arrive
on loopback with levels moving; the backup desk sends nothing, as a backup stands by.

Run through scripts/screenshot.sh, which checks the build first.
"""

import math
import os
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "apps", "bridge", "shell",
                                "tests", "window"))
import window_test  # noqa: E402
from window_test import Plivon, Xvfb, free_udp_port, wait_for  # noqa: E402


def slots(universe, t):
    """512 levels of a look in motion: slow waves, some channels dark."""
    return bytes(max(0, min(255, round(math.sin((i + universe * 37 + t) / 19) * 160 + math.sin(i / 5 + universe) * 60)))
                 for i in range(512))


def sacn(universe, sequence, levels):
    packet = bytearray(window_test.e131_data(universe, sequence, 0))
    packet[126:638] = levels
    return bytes(packet)


def art_dmx(universe, sequence, levels):
    return (b"Art-Net\x00" + (0x5000).to_bytes(2, "little") + (14).to_bytes(2, "big") + bytes([sequence & 0xFF or 1, 0])
            + universe.to_bytes(2, "little") + len(levels).to_bytes(2, "big") + levels)


def show(ports, sink):
    def source(id, label, kind, port, wires):
        universes = {"universes": sorted(set(wires))} if kind == "sacn" else {}
        return {"id": id, "label": label, "kind": {"kind": kind, "port": port, **universes}, "iface": "lo",
                "enabled": True, "universe_map": [{"wire": w, "local": i, "enabled": True} for i, w in enumerate(wires)]}

    def output(id, label, kind):
        return {"id": id, "label": label, "kind": kind, "iface": "lo", "target": {"unicast": "127.0.0.1"}, "port": sink,
                "enabled": True, "priority": 100, "patch": None}

    def route(id, out, universe, inputs, policy="priority"):
        return {"id": id, "output": out, "out_universe": universe, "output_enabled": True, "policy": policy,
                "inputs": [{"source": s, "local_universe": slot, "scale": 255, "honor_priority": False, "enabled": True,
                            "solo": False} for s, slot in inputs],
                "master": 255,
                "failover": {"ttl_ms": 2000, "on_signal_loss": "hold_last_look", "auto_return": False, "xfade_ms": 0},
                "manual_override": None, "enabled": True, "mirrors": [],
                "modifiers": {"invert": False, "limit": 255, "range_from": 1, "range_to": 512}}

    return {
        "version": 2,
        "sources": [source(1, "FOH Desk A", "sacn", ports[1], [1, 2]),
                    source(2, "FOH Desk B (backup)", "sacn", ports[2], [1, 2]),
                    source(3, "Media server", "art_net", ports[3], [0]),
                    source(4, "Haze & FX", "art_net", ports[4], [5]),
                    source(5, "House lights", "sacn", ports[5], [10]),
                    source(6, "Followspots", "art_net", ports[6], [3])],
        "outputs": [output(1, "Stage dimmers", "art_net"), output(2, "Movers rig", "sacn"),
                    output(3, "House DMX", "art_net")],
        "routes": [route(1, 1, 1, [(1, 0), (2, 0)]), route(2, 2, 2, [(1, 1), (2, 1)]), route(3, 2, 3, [(3, 0)], "htp"),
                   route(4, 1, 6, [(4, 0)], "ltp"), route(5, 3, 1, [(5, 0), (1, 0)], "single"), route(6, 1, 4, [(6, 0)]),
                   route(7, 3, 2, [(1, 0)]), route(8, 2, 4, [(2, 1), (1, 1)], "single")],
        "master": {"level": 255, "blackout": False, "fade_ms": 0},
        "frame_hz": 44.0,
    }


# What each source's desk sends (source id: protocol and wire universes) at 44 Hz; the backup desk
# stands by. Every source has a port of its own: a source takes every universe arriving on its port
# and would list the others' universes as found.
SENDING = {1: (sacn, [1, 2]), 3: (art_dmx, [0]), 4: (art_dmx, [5]), 5: (sacn, [10]), 6: (art_dmx, [3])}


def feed(stop, ports):
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    seq = 0
    while not stop.is_set():
        seq += 1
        for source, (packet, universes) in SENDING.items():
            for u in universes:
                sender.sendto(packet(u, seq, slots(u + source * 20, seq)), ("127.0.0.1", ports[source]))
        time.sleep(1 / 44)
    sender.close()


def main():
    plivon, ui, out = sys.argv[1:4]
    window_test.PLIVON = os.path.abspath(plivon)
    xvfb = Xvfb()
    os.environ["DISPLAY"] = xvfb.display
    sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sink.bind(("127.0.0.1", 0))
    ports = {source: free_udp_port() for source in range(1, 7)}
    stop = threading.Event()
    feeder = threading.Thread(target=feed, args=(stop, ports), daemon=True)
    app = None
    try:
        app = Plivon(show(ports, sink.getsockname()[1]), os.path.abspath(ui))
        if "could not be used" in app.stderr():
            raise SystemExit("the show was refused: " + app.stderr()[-2000:])
        feeder.start()
        reply = app.invoke("start_engine")
        if "err" in reply:
            raise SystemExit("start_engine: " + reply["err"])
        wait_for("the show in the view", lambda: app.driver.execute_script(
            "return window.__plivonStore?.getState().graph?.routes.length === 8"), timeout=60)
        window = app.main_window()
        # Without a window manager nothing gives the window the focus, and WebKit draws an unfocused
        # window's page about once a second.
        window_test.xdotool("windowfocus", "--sync", window)
        app.driver.execute_script("""
            const s = window.__plivonStore;
            s.setState({screen: 'editor'});
            const st = s.getState();
            st.toggleSourceExpanded(1);
            st.toggleExpanded(1);
            st.toggleOutputExpanded(2);
            st.select('route', 1);""")
        time.sleep(4)
        subprocess.run(["import", "-window", window, out], check=True)
        print("wrote " + out)
    finally:
        stop.set()
        if app is not None:
            app.close()
        sink.close()
        xvfb.close()


if __name__ == "__main__":
    main()
