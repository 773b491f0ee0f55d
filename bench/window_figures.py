#!/usr/bin/env python3
"""What the editor and the live views cost in the real desktop window, for two builds side by side.

Each build (a plivon binary and its view) runs in the real window under WebKitWebDriver on a private
Xvfb (the window test's harness), with its engine running and sACN arriving on loopback at 44 Hz, the
levels changing every frame. The shows are made like the browser benchmarks' grid shows, but wired to
this machine only: sACN sources on "lo" sharing one port, sACN outputs unicast to 127.0.0.1 into a
socket nobody reads.

  - 256 routes (64 sources, 16 outputs) and 16 routes (4 sources, 2 outputs), every route live:
    CPU of WebKit's web processes (every thread, and their main threads apart) and of the application's
    main thread while light flows and nothing else happens; the editor's frame rate (requestAnimationFrame
    callbacks) while the canvas is panned with the middle button through X;
  - 256 routes: the first render of the editor (ms from switching to it until every node is drawn), and
    the CPU one typed key costs (a label typed into the inspector through X, less the cost of the same
    time without typing), with the edit the typing becomes after its pause shared out over the keys,
    and apart: the keys while the text is held, and that one edit;
  - the DMX debugger on live DMX: the CPU each of its DMX events costs (a block every 40 ms at most, so
    22 a second at the 44 Hz tick; debugger open, less the same time with it closed and the main window
    on the welcome screen), counted by the events the page took: with every channel moving in every
    block, and with only the first 16 moving (a few faders, a small chase), where the debugger repaints
    a few cells rather than its whole grid.

CPU is read per thread from /proc (10 ms ticks). Xvfb offers only Mesa's software OpenGL, so the
window paints without compositing; a build given as a wrapper script that sets PLIVON_PAINTING=composited
paints composited, with Mesa's threads (llvmpipe-N) in the web process, counted with it. The script and
everything it starts run at niceness -10 (as root; --nice 0 leaves it), every thread held there, so that
other work on the machine takes less from the window; the frame rate and the first render are wall
time and still follow the load, so compare builds in one run, on a quiet machine where possible.

Run (about 2.5 minutes per build and round on a busy machine; OLD is a checkout of the older build):
  /usr/bin/python3 bench/window_figures.py \\
      --build before=OLD/build/apps/bridge/shell/plivon:OLD/apps/bridge/ui/dist \\
      --build after=build/apps/bridge/shell/plivon:apps/bridge/ui/dist [--rounds 3]
With several rounds the builds take turns and each figure is the median of its rounds.
--only narrows a run to some shows and parts, e.g. `--only pan` (both shows, their pans alone) or
`--only 256,first,idle` (the large show's first render and idle CPU); the first render is always
made, since it opens the editor, and is reported only when asked for.
"""

import argparse
import os
import socket
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "apps", "bridge", "shell",
                                "tests", "window"))
import window_test  # noqa: E402
from window_test import EndedAtStart, Plivon, Xvfb, e131_data, free_udp_port, wait_for, xdotool  # noqa: E402

TICK_S = 1 / os.sysconf("SC_CLK_TCK")
# Long enough that the typing's cost stands out of the noise of the same time without typing.
LABEL = "FOH Desk A, main console stage left"
# (sources, routes, outputs) of the two shows; every source taps the universes its routes read.
SHOWS = {256: (64, 256, 16), 16: (4, 16, 2)}
# What a show is measured for; the large show makes every part, the small one only "idle" and "pan".
PARTS = ("first", "idle", "pan", "key", "debugger")


def show_graph(sources, routes, outputs, sacn_in, sink):
    """Route i reads source (i % sources) + 1 at slot i // sources and writes output (i % outputs) + 1
    at universe i // outputs + 1, as the browser benchmarks' grid show does."""
    taps = routes // sources
    template = window_test.loopback_graph(sacn_in, sink)
    source, output, route = template["sources"][0], template["outputs"][0], template["routes"][0]
    return {
        **template,
        "sources": [dict(source, id=s + 1, label=f"Desk {s + 1}",
                         kind={"kind": "sacn", "port": sacn_in, "universes": list(range(1, taps + 1))},
                         universe_map=[{"wire": u + 1, "local": u, "enabled": True} for u in range(taps)])
                    for s in range(sources)],
        "outputs": [dict(output, id=o + 1, label=f"Out {o + 1}") for o in range(outputs)],
        "routes": [dict(route, id=i + 1, output=i % outputs + 1, out_universe=i // outputs + 1, policy="priority",
                        inputs=[dict(route["inputs"][0], source=i % sources + 1, local_universe=i // sources)])
                   for i in range(routes)],
    }


class Feeder:
    """sACN at 44 Hz on the given universes, the level of the first `moving` slots (all 512 unless set
    lower) changing each frame but never 0, the others held at half."""

    def __init__(self, port, universes):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.port, self.universes = port, universes
        self.moving = 512
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        seq, next_at = 0, time.monotonic()
        while not self.stop.is_set():
            seq += 1
            held = 512 - self.moving
            for u in self.universes:
                data = e131_data(u, seq, 1 + (seq * 3 + u) % 255)
                if held:
                    data = data[:-held] + bytes([128]) * held
                self.sock.sendto(data, ("127.0.0.1", self.port))
            next_at += 1 / 44
            time.sleep(max(0.0, next_at - time.monotonic()))

    def close(self):
        self.stop.set()
        self.thread.join()
        self.sock.close()


def ticks(path):
    """utime + stime from a /proc stat file; 0 once the process or thread has gone."""
    try:
        with open(path) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except (OSError, IndexError):
        return 0


def web_pids(app):
    out = []
    for pid in app.web_processes():
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    out.append(pid)
        except OSError:
            pass
    return out


def cpu(app):
    """CPU seconds so far: the web processes (all threads, which /proc/<pid>/stat sums and keeps for
    ended threads), their main threads, the application's main thread and the whole application."""
    web = web_pids(app)
    return {
        "web": sum(ticks(f"/proc/{p}/stat") for p in web) * TICK_S,
        "web_main": sum(ticks(f"/proc/{p}/task/{p}/stat") for p in web) * TICK_S,
        "app_main": ticks(f"/proc/{app.pid}/task/{app.pid}/stat") * TICK_S,
        "app": ticks(f"/proc/{app.pid}/stat") * TICK_S,
    }


class Renicer:
    """Holds every thread of every process this script started at one niceness. Threads some
    libraries start set their own (Mesa's llvmpipe threads, which draw the page under Xvfb, go back to
    0), and would then wait behind other work however high the window's priority is."""

    def __init__(self, niceness):
        self.niceness = niceness
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def ours(self):
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, IndexError, ValueError):
                    pass
        me, found = os.getpid(), []
        for pid in parents:
            p, hops = parents.get(pid, 0), 0
            while p > 1 and p != me and hops < 16:
                p, hops = parents.get(p, 0), hops + 1
            if p == me:
                found.append(pid)
        return found

    def run(self):
        while not self.stop.wait(0.5):
            for pid in self.ours():
                try:
                    tids = os.listdir(f"/proc/{pid}/task")
                except OSError:
                    continue
                for tid in map(int, tids):
                    try:
                        if os.getpriority(os.PRIO_PROCESS, tid) != self.niceness:
                            os.setpriority(os.PRIO_PROCESS, tid, self.niceness)
                    except OSError:
                        pass  # ended meanwhile

    def close(self):
        self.stop.set()
        self.thread.join()


def web_threads(app):
    """CPU seconds so far of each thread of the web processes, summed by thread name."""
    by_name = {}
    for pid in web_pids(app):
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/comm") as f:
                    name = f.read().strip()
            except OSError:
                continue
            name = "main" if tid == str(pid) else name
            by_name[name] = by_name.get(name, 0) + ticks(f"/proc/{pid}/task/{tid}/stat") * TICK_S
    return by_name


def busiest(before, after, seconds, count=5):
    """The threads that took most CPU between two web_threads() readings, as text."""
    used = sorted(((after[k] - before.get(k, 0)) / seconds, k) for k in after)
    return ", ".join(f"{name} {share * 100:.0f} %" for share, name in reversed(used[-count:]) if share > 0)


def cpu_over(app, seconds):
    """Per second of wall time, over `seconds`."""
    c0, t0 = cpu(app), time.monotonic()
    time.sleep(seconds)
    c1, t1 = cpu(app), time.monotonic()
    return {k: (c1[k] - c0[k]) / (t1 - t0) for k in c0}, (c0, t0, c1, t1)


def js(app, script, *args):
    return app.driver.execute_script(script, *args)


def store_ready(app, routes):
    wait_for("the show in the view", lambda: js(
        app, f"return window.__plivonStore?.getState().graph?.routes.length === {routes}"), timeout=60)


FIRST_RENDER = """
const [count, done] = arguments;
const t0 = performance.now();
window.__plivonStore.setState({screen: 'editor'});
let seen = 0;
const check = () => {
  const nodes = document.querySelectorAll('.react-flow__node');
  seen = [...nodes].filter((n) => n.style.visibility !== 'hidden').length;
  if (nodes.length === count && seen === count) done({ms: performance.now() - t0});
  else if (performance.now() - t0 > 60000) done({ms: null, seen});
  else requestAnimationFrame(check);
};
requestAnimationFrame(check);
"""

FRAMES_START = """
window.__frames = [];
const tick = (t) => { window.__frames.push(t); window.__raf = requestAnimationFrame(tick); };
window.__raf = requestAnimationFrame(tick);
"""

VIEWPORT = "return document.querySelector('.react-flow__viewport').style.transform"


def pane_on_screen(app, window):
    """The screen point 40 px under the top middle of the canvas, where no node sits after a fit."""
    geo = dict(line.split("=") for line in xdotool("getwindowgeometry", "--shell", window))
    rect = js(app, "const r = document.querySelector('.react-flow__pane').getBoundingClientRect();"
                   "return [r.x + r.width / 2, r.y + 40, innerWidth, innerHeight]")
    # The page sits at the bottom right of the window, under whatever the window draws above it.
    left = int(geo["X"]) + int(geo["WIDTH"]) - rect[2]
    top = int(geo["Y"]) + int(geo["HEIGHT"]) - rect[3]
    return int(left + rect[0]), int(top + rect[1])


def pan(app):
    """Frames per second while the middle button drags the canvas for three seconds, and CPU meanwhile."""
    window = app.main_window()
    x, y = pane_on_screen(app, window)
    before = js(app, VIEWPORT)
    steps = ["mousemove", "--sync", str(x), str(y), "mousedown", "2"]
    for i in range(1, 91):
        steps += ["mousemove", str(x + i * 4), str(y + i * 2), "sleep", "0.033"]
    steps += ["mouseup", "2"]
    js(app, FRAMES_START)
    c0, t0 = cpu(app), time.monotonic()
    xdotool(*steps)
    c1, t1 = cpu(app), time.monotonic()
    frames = js(app, "cancelAnimationFrame(window.__raf); return window.__frames")
    if js(app, VIEWPORT) == before:
        raise AssertionError("the canvas did not move under the middle button")
    fps = (len(frames) - 1) * 1000 / (frames[-1] - frames[0]) if len(frames) > 1 else 0.0
    return fps, {k: (c1[k] - c0[k]) / (t1 - t0) for k in c0}


def typing(app):
    """CPU per key typed into the first source's label through X, net of the same time without typing."""
    js(app, "window.__plivonStore.getState().select('source', 1)")
    field = ".inspector input[aria-label='label']"
    wait_for("the label field", lambda: js(app, f"return !!document.querySelector(\"{field}\")"))
    window = app.main_window()
    xdotool("windowfocus", "--sync", window)
    js(app, f"const f = document.querySelector(\"{field}\"); f.focus(); f.select()")
    time.sleep(2)
    quiet_before, _ = cpu_over(app, 5)
    c0, t0 = cpu(app), time.monotonic()
    xdotool("type", "--delay", "150", LABEL)
    ch, th = cpu(app), time.monotonic()
    time.sleep(2)  # a held draft becomes an edit after a pause
    c1, t1 = cpu(app), time.monotonic()
    quiet_after, _ = cpu_over(app, 5)
    js(app, f"document.querySelector(\"{field}\").blur()")
    graph_label = "return window.__plivonStore.getState().graph.sources[0].label"
    try:
        label = wait_for("the typed label in the graph", lambda: js(app, graph_label) == LABEL and LABEL, timeout=10)
    except AssertionError:
        label = js(app, graph_label)
        print(f"warning: typed {LABEL!r} into the label, the graph holds {label!r}", file=sys.stderr)
    per_key, held, edit = {}, {}, {}
    for k in c0:
        quiet = (quiet_before[k] + quiet_after[k]) / 2
        per_key[k] = ((c1[k] - c0[k]) - quiet * (t1 - t0)) / len(LABEL)
        held[k] = ((ch[k] - c0[k]) - quiet * (th - t0)) / len(LABEL)
        edit[k] = (c1[k] - ch[k]) - quiet * (t1 - th)
    return per_key, held, edit, label


DEBUGGER_COUNT = """
window.__events = {all: 0, dmx: 0};
const deliver = window.__plivonEmit;
window.__plivonEmit = (name, payload) => {
  window.__events.all++;
  if (name === 'bridge:dmx') window.__events.dmx++;
  return deliver(name, payload);
};
"""


def debugger(app, feeder):
    """CPU per DMX event of the debugger, the main window on the welcome screen: every channel moving,
    and then only 16, as a few faders or a small chase move; each net of the same time closed with
    every channel moving."""
    main = app.driver.current_window_handle
    # The typed label left the show unsaved: the shell asks first, and the changes are discarded.
    js(app, "window.__plivonStore.getState().closeProject()")

    def closed():
        dialog = window_test.windows_named("Unsaved changes")
        if dialog:
            window_test.press(dialog[0], "alt+d")
        return js(app, "return window.__plivonStore.getState().screen") == "welcome"

    wait_for("the welcome screen", closed, timeout=30, interval=0.5)
    time.sleep(3)
    closed, _ = cpu_over(app, 8)
    reply = app.invoke("open_debugger")
    if "err" in reply:
        raise AssertionError("open_debugger: " + reply["err"])
    handle = wait_for("the debugger's page", lambda: [h for h in app.driver.window_handles if h != main])[0]
    app.driver.switch_to.window(handle)
    wait_for("the debugger's view", lambda: js(app, "return typeof window.__plivonEmit === 'function'"))
    time.sleep(3)
    figures = []
    for moving in (512, 16):
        feeder.moving = moving
        time.sleep(1)
        js(app, DEBUGGER_COUNT)
        opened, (c0, t0, c1, t1) = cpu_over(app, 8)
        events = js(app, "return window.__events")
        if not events["dmx"]:
            raise AssertionError(f"the debugger took no DMX events ({events['all']} events in all)")
        extra = {k: opened[k] - closed[k] for k in opened}
        figures.append(({k: v * (t1 - t0) / events["dmx"] for k, v in extra.items()}, events["dmx"] / (t1 - t0), extra))
    feeder.moving = 512
    app.driver.switch_to.window(main)
    return figures


def start(plivon, ui, graph):
    window_test.PLIVON = plivon
    try:
        return Plivon(graph, ui)
    except EndedAtStart as e:
        print(f"warning: {e}; starting it again", file=sys.stderr)
        return Plivon(graph, ui)


def run_show(plivon, ui, routes, parts):
    """The figures of the named parts of one show for one build, as {name: value}."""
    sources, routes, outputs = SHOWS[routes]
    sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sink.bind(("127.0.0.1", 0))
    sacn_in = free_udp_port()
    app = feeder = None
    got = {}
    try:
        app = start(plivon, ui, show_graph(sources, routes, outputs, sacn_in, sink.getsockname()[1]))
        if "could not be used" in app.stderr():
            raise AssertionError("the show was refused: " + app.stderr()[-2000:])
        feeder = Feeder(sacn_in, list(range(1, routes // sources + 1)))
        reply = app.invoke("start_engine")
        if "err" in reply:
            raise AssertionError("start_engine: " + reply["err"])
        store_ready(app, routes)
        # Without a window manager nothing gives the window the focus, and WebKit draws an unfocused
        # window's page about once a second: the user's window has the focus.
        xdotool("windowfocus", "--sync", app.main_window())
        time.sleep(3)
        app.driver.set_script_timeout(90)
        first = app.driver.execute_async_script(FIRST_RENDER, sources + routes + outputs)
        app.driver.set_script_timeout(30)
        if "first" in parts:
            got["first render (ms)"] = first["ms"]
            if first["ms"] is None:
                print(f"warning: only {first['seen']} of {sources + routes + outputs} nodes drawn after 60 s",
                      file=sys.stderr)
        time.sleep(4)
        if "idle" in parts:
            threads = web_threads(app)
            idle, (_, t0, _, t1) = cpu_over(app, 8)
            print(f"  {routes} live routes, busiest web process threads: "
                  f"{busiest(threads, web_threads(app), t1 - t0)}", flush=True)
            got[f"{routes} live: web processes (% core)"] = idle["web"] * 100
            got[f"{routes} live: web main threads (% core)"] = idle["web_main"] * 100
            got[f"{routes} live: app main thread (% core)"] = idle["app_main"] * 100
        if "pan" in parts:
            fps, during = pan(app)
            got[f"{routes} live: fps while panning"] = fps
            got[f"{routes} live: web processes while panning (% core)"] = during["web"] * 100
        if "key" in parts:
            time.sleep(2)
            per_key, held, edit, _ = typing(app)
            got["key at 256: web processes (ms CPU)"] = per_key["web"] * 1000
            got["key at 256: web main threads (ms CPU)"] = per_key["web_main"] * 1000
            got["key at 256: app main thread (ms CPU)"] = per_key["app_main"] * 1000
            got["key at 256: app, all threads (ms CPU)"] = per_key["app"] * 1000
            got["key at 256, the key alone: web processes (ms CPU)"] = held["web"] * 1000
            got["key at 256, the key alone: app, all threads (ms CPU)"] = held["app"] * 1000
            got["label edit at 256: web processes (ms CPU)"] = edit["web"] * 1000
            got["label edit at 256: app, all threads (ms CPU)"] = edit["app"] * 1000
        if "debugger" in parts:
            (per_event, rate, extra), (few, _, _) = debugger(app, feeder)
            got["debugger: DMX events per s"] = rate
            got["debugger open: web processes (+% core)"] = extra["web"] * 100
            got["debugger event: web processes (ms CPU)"] = per_event["web"] * 1000
            got["debugger event: web main threads (ms CPU)"] = per_event["web_main"] * 1000
            got["debugger event: app main thread (ms CPU)"] = per_event["app_main"] * 1000
            got["debugger event, 16 channels moving: web processes (ms CPU)"] = few["web"] * 1000
            got["debugger event, 16 channels moving: web main threads (ms CPU)"] = few["web_main"] * 1000
        if not app.alive():
            raise AssertionError("the application ended: " + app.stderr()[-2000:])
        return got
    finally:
        if feeder is not None:
            feeder.close()
        if app is not None:
            app.close()
        sink.close()


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", action="append", required=True, metavar="NAME=PLIVON:UI_DIST",
                        help="a build to measure (give two: before and after)")
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--nice", type=int, default=-10,
                        help="niceness of this script and all it starts (default -10, needs root): on a machine "
                             "busy with other work the window then gets the cores it asks for")
    parser.add_argument("--only", default="", metavar="LIST",
                        help="comma-separated shows (" + ", ".join(map(str, SHOWS)) + ") and parts ("
                             + ", ".join(PARTS) + ") to measure; each kind left out means all of it")
    args = parser.parse_args()
    only = [w.strip() for w in args.only.split(",") if w.strip()]
    unknown = [w for w in only if w not in PARTS and w not in map(str, SHOWS)]
    if unknown:
        parser.error(f"--only: unknown {', '.join(unknown)}; give shows {', '.join(map(str, SHOWS))} "
                     f"and parts {', '.join(PARTS)}")
    shows = [n for n in SHOWS if str(n) in only] or list(SHOWS)
    parts = [p for p in PARTS if p in only] or list(PARTS)
    builds = []
    for given in args.build:
        name, _, paths = given.partition("=")
        plivon, _, ui = paths.partition(":")
        plivon, ui = os.path.abspath(plivon), os.path.abspath(ui)
        if not name or not os.access(plivon, os.X_OK) or not os.path.isfile(os.path.join(ui, "index.html")):
            parser.error(f"--build {given}: give NAME=PLIVON:UI_DIST with an executable plivon and a built view")
        builds.append((name, plivon, ui))

    try:
        niceness = os.nice(args.nice - os.nice(0))
    except PermissionError:
        niceness = os.nice(0)
        print(f"warning: niceness {args.nice} needs root; running at {niceness}", file=sys.stderr)

    renicer = Renicer(niceness) if niceness < 0 else None
    xvfb = Xvfb()
    os.environ["DISPLAY"] = xvfb.display
    results = {name: {} for name, _, _ in builds}
    started = time.monotonic()
    print(f"load average at the start: {load()}; niceness {niceness}", flush=True)
    try:
        for r in range(args.rounds):
            for name, plivon, ui in builds:
                for routes in shows:
                    # the small show is measured idle and panning only
                    show_parts = parts if routes == 256 else [p for p in parts if p in ("idle", "pan")]
                    if not show_parts:
                        continue
                    t = time.monotonic()
                    got = run_show(plivon, ui, routes, show_parts)
                    print(f"round {r + 1}, {name}, {routes} routes: {time.monotonic() - t:.0f} s (load {load()})",
                          flush=True)
                    for k, v in got.items():
                        results[name].setdefault(k, []).append(v)
    finally:
        xvfb.close()
        if renicer is not None:
            renicer.close()

    names = [name for name, _, _ in builds]
    rows = list(dict.fromkeys(k for name in names for k in results[name]))
    fmt = lambda vs: "n/a" if any(v is None for v in vs) else f"{statistics.median(vs):.1f}"  # noqa: E731
    width = max(len(r) for r in rows)
    print(f"\n{'':{width}}  " + "  ".join(f"{n:>10}" for n in names))
    for row in rows:
        print(f"{row:{width}}  " + "  ".join(f"{fmt(results[n].get(row, [None])):>10}" for n in names))
    print(f"\n{args.rounds} round(s), medians; {time.monotonic() - started:.0f} s in all; "
          f"load average at the end: {load()}")


if __name__ == "__main__":
    main()
