#!/usr/bin/env python3
"""The desktop window through a long show: memory of the application process over time.

Starts the real plivon under WebKitWebDriver on a private Xvfb (the window test's harness), with a
loopback-only graph: one sACN source on "lo" taking 32 universes, and one sACN output to 127.0.0.1
fed by a route for each of its universes (256 by default). The editor stays open in the main window,
the source, the output and the first route expanded with their strips and the route selected, with
the output's and every route's frames subscribed, and the DMX debugger is open beside it,
while sACN arrives at 44 Hz on every source universe with every slot changing. The resident memory
of the application process, and apart from it that of its web processes together, is printed each
minute and summed up at the end, with the anonymous memory of each page: the main window's and the
debugger's. Resident memory counts WebKit's shared libraries again in each web process and swings by
tens of megabytes; a page's own memory shows which page grows.

Run: python3 bench/window_soak.py --plivon build/apps/bridge/shell/plivon --ui apps/bridge/ui/dist \\
         [--minutes 30] [--universes 256]
Prints one line per sample: "<seconds> s  <rss kB> kB  web <rss kB> kB  pages <main kB> <debugger kB> kB",
then for each figure the change after the warm-up and the lowest and highest of each 10 minutes.
"""

import argparse
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "apps", "bridge", "shell",
                                "tests", "window"))
import window_test  # noqa: E402
from window_test import Plivon, Xvfb, e131_data, free_udp_port, wait_for  # noqa: E402
from proc_memory import anonymous_kib, rss_kib, started_at  # noqa: E402

SOURCE_UNIVERSES = 32  # the local slots a source can fill


def soak_graph(sacn_in, sacn_out, universes):
    g = window_test.loopback_graph(sacn_in, sacn_out)
    g["sources"][0]["kind"]["universes"] = list(range(1, SOURCE_UNIVERSES + 1))
    g["sources"][0]["universe_map"] = [{"wire": u, "local": u - 1, "enabled": True}
                                       for u in range(1, SOURCE_UNIVERSES + 1)]
    template = g["routes"][0]
    g["routes"] = []
    for i in range(universes):
        route = dict(template, id=i + 1, out_universe=i + 1)
        route["inputs"] = [dict(template["inputs"][0], local_universe=i % SOURCE_UNIVERSES)]
        g["routes"].append(route)
    return g


def web_memory_kb(app):
    """Resident memory of the application's web processes together (WebKit's network process left
    out), and the anonymous memory of each in the order they were started: the main window's page
    first, then the debugger's."""
    total, pages = 0, []
    for pid in app.web_processes():
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().startswith("WebKitWebProc"):
                    total += rss_kib(pid)
                    pages.append((started_at(pid), anonymous_kib(pid)))
        except (OSError, RuntimeError):
            pass  # ended meanwhile
    return total, [kb for _, kb in sorted(pages)]


def open_editor(app, routes):
    """The editor in the main window, as a technician keeps it through a show: the source, the output
    and the first route expanded with their strips, the route selected (so drawn in full even with the
    whole show fitted into the window)."""
    wait_for("the show in the view", lambda: app.driver.execute_script(
        f"return window.__plivonStore?.getState().graph?.routes.length === {routes}"), timeout=60)
    app.driver.execute_script("""
        const s = window.__plivonStore.getState();
        window.__plivonStore.setState({screen: 'editor'});
        s.toggleSourceExpanded(1);
        s.toggleOutputExpanded(1);
        s.toggleExpanded(1);
        s.select('route', 1);""")
    wait_for("the editor's route nodes", lambda: app.driver.execute_script(
        "return document.querySelectorAll('.react-flow__node').length") >= routes, timeout=60)


def grown(name, samples, window_s):
    """First and last sample, and the lowest and highest of each window of time. A page's memory can
    rise for many minutes between the JavaScript engine's full collections and fall at each, so the
    first and last sample alone tell little: lows that climb window after window are growth."""
    (t0, first), (t1, last) = samples[0], samples[-1]
    print(f"{name} after the warm-up: {first} kB -> {last} kB over {t1 - t0:.0f} s "
          f"({(last - first) / max(t1 - t0, 1):+.1f} kB/s), peak {max(r for _, r in samples)} kB")
    windows = {}
    for t, kb in samples:
        windows.setdefault(int((t - t0) // window_s), []).append(kb)
    print("  lowest-highest by " + f"{window_s / 60:g} min: " +
          ", ".join(f"{min(v)}-{max(v)}" for _, v in sorted(windows.items())) + " kB")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plivon", required=True)
    parser.add_argument("--ui", required=True)
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--universes", type=int, default=256)
    parser.add_argument("--warmup", type=float, default=60, help="seconds before the baseline is taken")
    parser.add_argument("--every", type=float, default=60, help="seconds between samples")
    parser.add_argument("--window", type=float, default=10, help="minutes of each window the summary gives")
    args = parser.parse_args()
    window_test.PLIVON, window_test.UI_DIR = os.path.abspath(args.plivon), os.path.abspath(args.ui)

    xvfb = Xvfb()
    os.environ["DISPLAY"] = xvfb.display
    # The output's datagrams land here unread: the kernel drops what the buffer cannot hold.
    sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sink.bind(("127.0.0.1", 0))
    sacn_in = free_udp_port()
    app = None
    try:
        app = Plivon(soak_graph(sacn_in, sink.getsockname()[1], args.universes))
        open_editor(app, args.universes)
        # After the editor's own subscriptions: every route's frames reach the page's store.
        for command, call_args in [("start_engine", {}), ("open_debugger", {}), ("set_output_dmx", {"outputs": [1]}),
                                   ("set_route_dmx", {"routes": list(range(1, args.universes + 1))})]:
            reply = app.invoke(command, call_args)
            if "err" in reply:
                raise SystemExit(f"{command}: {reply['err']}")
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        start = time.monotonic()
        next_sample = start + args.warmup
        end = start + args.minutes * 60
        seq = 0
        samples, web_samples, page_samples = [], [], []
        while time.monotonic() < end:
            seq += 1
            for u in range(1, SOURCE_UNIVERSES + 1):
                sender.sendto(e131_data(u, seq, (seq + u) % 256), ("127.0.0.1", sacn_in))
            if time.monotonic() >= next_sample:
                if not app.alive():
                    raise SystemExit("the application ended: " + app.stderr()[-2000:])
                rss = app.rss_kb()
                t = time.monotonic() - start
                web, pages = web_memory_kb(app)
                samples.append((t, rss))
                web_samples.append((t, web))
                page_samples.append((t, pages))
                print(f"{t:7.0f} s  {rss} kB  web {web} kB  pages {' '.join(str(kb) for kb in pages)} kB", flush=True)
                next_sample += args.every
            time.sleep(1 / 44)
        if len(samples) >= 2:
            grown("application", samples, args.window * 60)
            grown("web processes", web_samples, args.window * 60)
            for i, name in enumerate(["the main window's page", "the debugger's page"]):
                kept = [(t, pages[i]) for t, pages in page_samples if len(pages) == 2]
                if len(kept) >= 2:
                    grown(name + " (anonymous)", kept, args.window * 60)
    finally:
        if app is not None:
            app.close()
        sink.close()
        xvfb.close()


if __name__ == "__main__":
    main()
