"""The desktop application in its real window, driven through WebKitWebDriver under a private Xvfb.

Each case starts the real plivon binary with a temporary XDG_CONFIG_HOME holding a working graph that
uses only loopback: an sACN source on interface "lo" and an sACN output to 127.0.0.1, received here.
Native dialogs are answered with xdotool; the bridge is driven through executed script rather than
screen controls, so the cases do not depend on the view's layout.

Run: /usr/bin/python3 window_test.py --plivon build/.../plivon --ui apps/bridge/ui/dist
"""

import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from release_server import ReleaseServer, bundle

# The memory reader the benchmarks use, so that the window test's figures are theirs.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), *[".."] * 5, "bench"))
from proc_memory import rss_kib  # noqa: E402

from selenium import webdriver
from selenium.webdriver.webkitgtk.options import Options

PLIVON = None
UI_DIR = None
DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"

QUIT_TEXTS = {
    (False, False): "Quit Plivon?",
    (False, True): "Plivon is running and sending DMX output. Quit and stop output?",
    (True, False): "You have unsaved changes. Quit Plivon without saving them?",
    (True, True): "You have unsaved changes and Plivon is sending DMX output. Quit without saving and stop output?",
}

# Calls a shell command through the page's bridge; answers {ok: <reply>} or {err: <text>}.
INVOKE = """
const [command, args, done] = arguments;
window.webkit.messageHandlers.plivon.postMessage({command, args}).then(
  (reply) => done({ok: reply}),
  (e) => done({err: String(e && e.message !== undefined ? e.message : e)}));
"""


def wait_for(what, condition, timeout=20.0, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def xdotool(*args, check=True):
    r = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)
    if check and r.returncode != 0:
        raise AssertionError(f"xdotool {' '.join(args)} failed: {r.stderr.strip()}")
    return r.stdout.split()


def windows_named(title):
    return xdotool("search", "--onlyvisible", "--name", "^" + title + "$", check=False)


def press(window, keys):
    """Keys into one window; without a window manager it must be given the focus first."""
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "--clearmodifiers", keys)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def e131_data(universe, sequence, level):
    """A minimal sACN data packet (512 slots) from one fixed source."""
    slots = bytes([level]) * 512
    dmp = bytes([0x72, 0x0B]) + bytes([0x02, 0xA1, 0x00, 0x00, 0x00, 0x01]) + (513).to_bytes(2, "big") + b"\x00" + slots
    framing_len = 77 + len(dmp)
    framing = ((0x7000 | framing_len).to_bytes(2, "big") + (2).to_bytes(4, "big") + b"window test".ljust(64, b"\x00")
               + bytes([100]) + (0).to_bytes(2, "big") + bytes([sequence & 0xFF, 0]) + universe.to_bytes(2, "big"))
    root_len = 22 + len(framing) + len(dmp)
    root = ((0x0010).to_bytes(2, "big") + (0).to_bytes(2, "big") + b"ASC-E1.17\x00\x00\x00"
            + (0x7000 | root_len).to_bytes(2, "big") + (4).to_bytes(4, "big") + bytes(range(16)))
    return root + framing + dmp


def loopback_graph(sacn_in, sacn_out):
    return {
        "version": 2,
        "sources": [{
            "id": 1, "label": "Desk", "kind": {"kind": "sacn", "port": sacn_in, "universes": [7]},
            "iface": "lo", "enabled": True, "universe_map": [{"wire": 7, "local": 0, "enabled": True}],
        }],
        "outputs": [{
            "id": 1, "label": "Loopback", "kind": "sacn", "iface": "lo", "target": {"unicast": "127.0.0.1"},
            "port": sacn_out, "enabled": True, "priority": 100, "patch": None,
        }],
        "routes": [{
            "id": 1, "output": 1, "out_universe": 9, "output_enabled": True, "policy": "single",
            "inputs": [{"source": 1, "local_universe": 0, "scale": 255, "honor_priority": False,
                        "enabled": True, "solo": False}],
            "master": 255,
            "failover": {"ttl_ms": 2000, "on_signal_loss": "hold_last_look", "auto_return": True, "xfade_ms": 0},
            "manual_override": None, "enabled": True, "mirrors": [],
            "modifiers": {"invert": False, "limit": 255, "range_from": 1, "range_to": 512},
        }],
        "master": {"level": 255, "blackout": False, "fade_ms": 0},
        "frame_hz": 44.0,
    }


class Xvfb:
    """A private X server without a window manager, as on a CI machine."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                     pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            self.display = ":" + f.readline().strip()

    def env(self):
        return {"DISPLAY": self.display, "WAYLAND_DISPLAY": None, "GDK_BACKEND": "x11"}

    def kill(self):
        self.proc.kill()
        self.proc.wait()

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()


class Weston:
    """A headless Wayland compositor with a socket of its own in a private runtime directory."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="plivon-wayland-")  # 0700, as Wayland clients demand
        self.socket = f"plivon-test-{os.getpid()}"
        self.log = open(os.path.join(self.runtime, "weston.log"), "w")
        self.proc = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + self.socket, "--idle-time=0",
                                      "--no-config"], env={**os.environ, "XDG_RUNTIME_DIR": self.runtime},
                                     stdout=self.log, stderr=subprocess.STDOUT)
        wait_for("weston's socket", lambda: os.path.exists(os.path.join(self.runtime, self.socket)) or self.proc.poll() is not None)
        if self.proc.poll() is not None:
            with open(os.path.join(self.runtime, "weston.log")) as f:
                raise AssertionError("weston did not start: " + f.read())

    def env(self):
        return {"WAYLAND_DISPLAY": self.socket, "XDG_RUNTIME_DIR": self.runtime, "GDK_BACKEND": "wayland", "DISPLAY": None}

    def kill(self):
        self.proc.kill()
        self.proc.wait()

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()
        self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class SacnReceiver:
    """Collects sACN datagrams sent to a 127.0.0.1 port: (universe, options byte, first slot).

    Reads all the time on a thread of its own: a socket left unread fills within seconds at the
    frame rate and would then drop the termination packets a test waits for."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.05)
        self.port = self.sock.getsockname()[1]
        self.got = []
        self._closed = threading.Event()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while not self._closed.is_set():
            try:
                data = self.sock.recv(2048)
            except socket.timeout:
                continue
            except OSError:
                return
            if len(data) >= 126:
                self.got.append((int.from_bytes(data[113:115], "big"), data[112], data[126] if len(data) > 126 else None))

    def drain(self, seconds=0.1):
        """Lets `seconds` of traffic arrive."""
        time.sleep(seconds)

    def close(self):
        self._closed.set()
        self._reader.join()
        self.sock.close()


class EndedAtStart(Exception):
    pass


def child_pids(name):
    """This process's children with the given command name."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm") as f:
                comm = f.read().strip()
        except OSError:
            continue
        if int(fields[1]) == os.getpid() and comm == name:
            pids.append(int(entry))
    return pids


class Plivon:
    """One run of the application under WebKitWebDriver, with its own configuration home."""

    def __init__(self, graph, ui_dir=None, settings=None, display=None):
        """`display`: the environment of another display server (a private Xvfb, a weston)."""
        self.graph = graph
        self.dir = tempfile.mkdtemp(prefix="plivon-window-")
        config = os.path.join(self.dir, "config", "org.plivon.Plivon")
        os.makedirs(config)
        with open(os.path.join(config, "config.json"), "w") as f:
            json.dump(graph, f, indent=2)
        if settings is not None:
            with open(os.path.join(config, "settings.json"), "w") as f:
                json.dump(settings, f)
        # The driver starts this wrapper; it records the application's pid, stderr and exit code.
        self.wrapper = os.path.join(self.dir, "plivon.sh")
        display_env = "".join(f"export {k}='{v}'\n" if v is not None else f"unset {k}\n" for k, v in (display or {}).items())
        with open(self.wrapper, "w") as f:
            f.write(f"""#!/bin/sh
{display_env}export XDG_CONFIG_HOME='{self.dir}/config' XDG_DATA_HOME='{self.dir}/data' PLIVON_UI_DIR='{ui_dir or UI_DIR}' PLIVON_WEB_CONSOLE=1 NO_AT_BRIDGE=1
'{PLIVON}' "$@" >>'{self.dir}/stdout.log' 2>>'{self.dir}/stderr.log' &
echo $! > '{self.dir}/pid'
wait $!
echo $? > '{self.dir}/rc'
""")
        os.chmod(self.wrapper, 0o755)
        options = Options()
        options.binary_location = self.wrapper
        # The session matches the name the application reports to the automation session.
        options.set_capability("browserName", "Plivon")
        self.driver = self._session(options)
        self.driver.set_script_timeout(30)
        self.pid = int(wait_for("the application's pid", lambda: self._read("pid").strip()))
        wait_for("the page", lambda: self.driver.execute_script("return document.readyState") == "complete")

    def _session(self, options):
        """The automation session. The driver waits for ever for an application that ended before
        connecting, so it is stopped then and the start fails with the application's exit code."""
        up = threading.Event()

        def watch():
            while not up.wait(0.2):
                if self._read("rc").strip():
                    for pid in child_pids("WebKitWebDriver"):
                        os.kill(pid, signal.SIGKILL)
                    return

        threading.Thread(target=watch, daemon=True).start()
        try:
            return webdriver.WebKitGTK(executable_path=DRIVER, options=options)
        except Exception as e:
            rc = self._read("rc").strip()
            if not rc:
                raise
            shutil.rmtree(self.dir, ignore_errors=True)
            raise EndedAtStart(f"the application ended with {rc} before its automation session was up; "
                               f"stderr: {self.stderr()!r}") from e
        finally:
            up.set()

    def _read(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def stderr(self):
        return self._read("stderr.log")

    def dialog_lines(self):
        return [l for l in self.stderr().splitlines() if l.startswith('plivon: dialog "Quit Plivon": ')]

    def invoke(self, command, args=None):
        return self.driver.execute_async_script(INVOKE, command, args or {})

    def exit_code(self, timeout=20.0):
        rc = wait_for("the application to end", lambda: self._read("rc").strip(), timeout)
        return int(rc)

    def alive(self):
        try:
            os.kill(self.pid, 0)
        except ProcessLookupError:
            return False
        return not self._read("rc")

    def rss_kb(self):
        """The application process's resident memory (its web processes are not counted)."""
        return rss_kib(self.pid)

    def web_processes(self):
        """The application's living child processes (WebKit's web and network processes)."""
        children = set()
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == self.pid and fields[0] != "Z":
                children.add(int(entry))
        return children

    def main_window(self):
        return wait_for("the main window", lambda: windows_named("Plivon"))[0]

    def press_in_main_window(self, keys):
        press(self.main_window(), keys)

    def quit_dialog(self):
        return wait_for("the quit dialog", lambda: windows_named("Quit Plivon"))[0]

    def answer_quit_dialog(self, keys):
        press(self.quit_dialog(), keys)
        wait_for("the quit dialog to close", lambda: not windows_named("Quit Plivon"))

    def close(self):
        if self.alive():
            os.kill(self.pid, signal.SIGTERM)
            try:
                self.exit_code(10)
            except AssertionError:
                os.kill(self.pid, signal.SIGKILL)
        try:
            self.driver.quit()
        except Exception:
            pass
        shutil.rmtree(self.dir, ignore_errors=True)


class WindowTest(unittest.TestCase):
    def start(self, graph=None, ui_dir=None, settings=None, display=None):
        # Never the default graph: it sends Art-Net to a broadcast address once output runs.
        graph = graph or loopback_graph(free_udp_port(), free_udp_port())
        try:
            app = Plivon(graph, ui_dir, settings, display)
        except EndedAtStart as e:
            # Seen rarely on a loaded machine: an abort while WebKit starts under automation. Said
            # on stderr so that it is not lost, and tried once more.
            print(f"\nwarning: {e}; starting it again", file=sys.stderr)
            app = Plivon(graph, ui_dir, settings, display)
        self.addCleanup(app.close)
        return app

    def start_sending(self, display=None):
        """An application whose engine bridges loopback sACN, with a receiver on its output."""
        rx = SacnReceiver()
        self.addCleanup(rx.close)
        sacn_in = free_udp_port()
        app = self.start(loopback_graph(sacn_in, rx.port), display=display)
        self.assertNotIn("could not be used", app.stderr(), "the graph was refused at start-up")
        self.assertEqual(app.invoke("start_engine"), {"ok": "null"})
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(sender.close)
        seq = 0

        def bridged():
            nonlocal seq
            seq += 1
            sender.sendto(e131_data(7, seq, 200), ("127.0.0.1", sacn_in))
            rx.drain(0.05)
            return any(u == 9 and slot == 200 for u, _, slot in rx.got)

        wait_for("bridged sACN on the output", bridged, timeout=30)
        return app, rx

    def assert_terminated(self, rx):
        rx.drain(1.0)
        last = rx.got[-3:]
        self.assertEqual(len(last), 3, rx.got[-5:])
        for universe, options, _ in last:
            self.assertEqual(universe, 9)
            self.assertTrue(options & 0x40, f"not stream-terminated: options {options:#x}")

    def test_page_is_served_by_the_application_under_its_content_security_policy(self):
        app = self.start()
        self.assertEqual(app.driver.current_url, "plivon://app/index.html")
        self.assertEqual(app.driver.execute_script("return [innerWidth, innerHeight]"), [1280, 840])
        # The module script ran (served as text/javascript) and installed the event entry point.
        wait_for("the view's script", lambda: app.driver.execute_script("return typeof window.__plivonEmit === 'function'"))
        refused = app.driver.execute_async_script("""
            const done = arguments[0];
            window.__inlineRan = false;
            document.addEventListener('securitypolicyviolation', (e) => done({ran: window.__inlineRan, directive: e.violatedDirective}), {once: true});
            const s = document.createElement('script');
            s.textContent = 'window.__inlineRan = true';
            document.head.appendChild(s);
            setTimeout(() => done({ran: window.__inlineRan, directive: null}), 3000);
        """)
        self.assertEqual(refused["ran"], False)
        self.assertIn("script-src", refused["directive"] or "")

    def test_without_a_graphics_processor_the_pages_paint_in_software(self):
        # Xvfb offers only Mesa's software OpenGL, where compositing repaints the whole window on every frame.
        app = self.start()
        self.assertRegex(app.stderr(), r'plivon: no graphics processor \(OpenGL renderer "(llvmpipe|softpipe|Software '
                                       r'Rasterizer)[^"]*"\): the window paints in software\n')
        self.assertEqual(app.invoke("get_engine_status"), {"ok": '{"running":false}'})  # the page runs
        asked = self.start(display={"PLIVON_PAINTING": "composited"})
        self.assertNotIn("paints in software", asked.stderr())

    def test_a_missing_view_is_explained_in_the_window(self):
        empty = tempfile.mkdtemp(prefix="plivon-no-view-")
        self.addCleanup(shutil.rmtree, empty, True)
        app = self.start(ui_dir=empty)
        text = app.driver.execute_script("return document.body.innerText")
        self.assertIn("The view of Plivon was not found", text)
        self.assertIn(empty, text)
        self.assertIn("PLIVON_UI_DIR", text)

    def test_a_working_graph_that_cannot_be_used_is_kept_and_the_user_told(self):
        app = self.start({"version": 2, "sources": "not a list"})
        notice = wait_for("the notice", lambda: [l for l in app.stderr().splitlines() if l.startswith('plivon: dialog "Plivon": ')])
        self.assertIn("The working graph config.json could not be used (", notice[0])
        self.assertIn("Plivon started with the default graph.", notice[0])
        config = os.path.join(app.dir, "config", "org.plivon.Plivon")
        kept = [name for name in os.listdir(config) if name.startswith("config.rejected-")]
        self.assertEqual(len(kept), 1, os.listdir(config))
        self.assertIn(os.path.join(config, kept[0]), notice[0])
        self.assertEqual(len(windows_named("Plivon")), 2)  # the window and the notice over it

    def test_commands_answer_with_json_text_or_the_error_text(self):
        app = self.start()
        cases = [
            ("get_engine_status", {}, {"ok": '{"running":false}'}),
            ("set_dirty", {"dirty": True}, {"ok": "null"}),
            ("no_such_command", {}, {"err": "unknown command `no_such_command`"}),
        ]
        for command, args, expected in cases:
            with self.subTest(command=command):
                self.assertEqual(app.invoke(command, args), expected)
        bad = app.invoke("set_dirty", {"dirty": "yes"})
        self.assertTrue(bad.get("err", "").startswith("invalid args `dirty` for command `set_dirty`: "), bad)
        # The page sends the arguments as JSON text; an object in their place is read as well.
        for message, expected in [
            ("{command: 'set_dirty', argsJson: '{\"dirty\":true}'}", "ok: null"),
            ("{command: 'set_dirty', argsJson: '{\"dirty\":\"yes\"}'}",
             "err: invalid args `dirty` for command `set_dirty`: invalid type: string \"yes\""),
            ("{command: 'get_engine_status', argsJson: '[1]'}",
             "err: invalid args for command `get_engine_status`: invalid type: "),
            ("{command: 'get_engine_status', argsJson: 7}",
             "err: invalid args for command `get_engine_status`: not representable as JSON"),
        ]:
            with self.subTest(message=message):
                reply = app.driver.execute_async_script(f"""
                    const done = arguments[0];
                    window.webkit.messageHandlers.plivon.postMessage({message}).then((r) => done('ok: ' + r), (e) => done('err: ' + e.message));
                """)
                self.assertTrue(reply.startswith(expected), reply)
        # Messages the bridge cannot read are still answered, with what is wrong.
        for message, error in [
            ("42", "a command message is an object {command: \"name\", args: {...}}"),
        ]:
            with self.subTest(message=message):
                reply = app.driver.execute_async_script(f"""
                    const done = arguments[0];
                    window.webkit.messageHandlers.plivon.postMessage({message}).then((r) => done({{ok: r}}), (e) => done({{err: e.message}}));
                """)
                self.assertEqual(reply, {"err": error})

    def test_engine_events_reach_the_page(self):
        app = self.start()
        app.driver.execute_script("""
            window.__seen = [];
            const original = window.__plivonEmit;
            window.__plivonEmit = (name, payload) => { window.__seen.push([name, payload]); if (original) original(name, payload); };
        """)
        self.assertEqual(app.invoke("start_engine"), {"ok": "null"})
        seen = wait_for("an engine event", lambda: app.driver.execute_script("return window.__seen"))
        name, payload = seen[0]
        self.assertRegex(name, r"^[a-z]+:[a-z-]+$")
        self.assertIsInstance(payload, str)
        json.loads(payload)

    def test_the_views_shortcuts_reach_the_page_and_only_ctrl_q_is_the_menus(self):
        app = self.start()
        # Caught first and kept from the view's own handlers: Ctrl+O would open a file chooser that
        # takes the focus from the page.
        app.driver.execute_script("""
            window.__keys = [];
            window.addEventListener('keydown', (e) => {
              if (!e.ctrlKey || e.key === 'Control') return;
              window.__keys.push(e.key);
              e.preventDefault();
              e.stopImmediatePropagation();
            }, true);""")
        for key in "zysonz":
            app.press_in_main_window("ctrl+" + key)
        wait_for("the keys in the page", lambda: app.driver.execute_script("return window.__keys.length") == 6)
        self.assertEqual(app.driver.execute_script("return window.__keys"), list("zysonz"))
        self.assertEqual(app.dialog_lines(), [])

    def test_ctrl_z_in_an_inspector_field_takes_back_the_typing_and_leaves_the_graph_as_it_was(self):
        # WebKitGTK's own text undo does nothing in these fields, so the view must handle the key in
        # both states typing can be in: still held by the field, or already an edit of the graph.
        app = self.start()
        field = ".inspector input[aria-label='label']"
        state = ("const s = window.__plivonStore.getState();"
                 f"return [document.querySelector(\"{field}\")?.value, JSON.stringify(s.graph), s.dirty]")
        wait_for("the working graph in the view", lambda: app.driver.execute_script(
            "return window.__plivonStore?.getState().graph?.sources.length === 1"))
        app.driver.execute_script("const s = window.__plivonStore; s.setState({screen: 'editor'});"
                                  "s.getState().select('source', 1)")
        wait_for("the source's inspector", lambda: app.driver.execute_script(
            f"return !!document.querySelector(\"{field}\")"))
        label, graph, _ = app.driver.execute_script(state)
        self.assertEqual(label, "Desk")
        shell_graph = json.loads(app.invoke("get_routing_graph")["ok"])
        for pause in (0.0, 2.0):  # Ctrl+Z at once, and after the typing has become an edit
            with self.subTest(pause=pause):
                window = app.main_window()
                xdotool("windowfocus", "--sync", window)
                app.driver.execute_script(f"const f = document.querySelector(\"{field}\"); f.focus();"
                                          "f.setSelectionRange(f.value.length, f.value.length)")
                xdotool("type", " FOH")
                wait_for("the typing in the field", lambda: app.driver.execute_script(state)[0] == "Desk FOH")
                time.sleep(pause)
                if pause:
                    wait_for("the typing as an edit", lambda: app.driver.execute_script(state)[1] != graph)
                app.press_in_main_window("ctrl+z")
                wait_for("the old text in the field", lambda: app.driver.execute_script(state)[0] == "Desk")
                time.sleep(0.6)  # longer than the field holds typing: nothing typed may come back
                self.assertEqual(app.driver.execute_script(state), ["Desk", graph, False])
                self.assertEqual(json.loads(app.invoke("get_routing_graph")["ok"]), shell_graph)

    def test_open_debugger_twice_gives_one_focused_window(self):
        app = self.start()
        title = "Plivon \u2014 DMX Debugger"
        self.assertEqual(app.invoke("open_debugger"), {"ok": "null"})
        debugger = wait_for("the debugger window", lambda: windows_named(title))
        xdotool("windowfocus", "--sync", app.main_window())
        self.assertEqual(app.invoke("open_debugger"), {"ok": "null"})
        self.assertEqual(windows_named(title), debugger)
        wait_for("the debugger to have the focus",
                 lambda: subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], capture_output=True,
                                        text=True).stdout.strip() == title)

    def start_with_debugger(self):
        """A sending show with the debugger open: the app, a socket to send sACN from, the source's
        port, and the handles of the main window's page and the debugger's."""
        app, _ = self.start_sending()
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(sender.close)
        sacn_in = app.graph["sources"][0]["kind"]["port"]
        self.assertEqual(app.invoke("open_debugger"), {"ok": "null"})
        main = app.driver.current_window_handle
        debugger = wait_for("the debugger's page", lambda: [h for h in app.driver.window_handles if h != main])[0]
        return app, sender, sacn_in, main, debugger

    def test_the_debugger_window_shows_live_dmx_arriving_on_loopback(self):
        app, sender, sacn_in, _, debugger = self.start_with_debugger()
        app.driver.switch_to.window(debugger)
        self.assertTrue(app.driver.current_url.endswith("index.html#debugger"))
        seq = 100

        def shows(level):
            nonlocal seq
            seq += 1
            sender.sendto(e131_data(7, seq, level), ("127.0.0.1", sacn_in))
            text = app.driver.execute_script(
                "const s = document.querySelector('.dbg-status'); return s ? s.innerText : ''")
            return "1/32 present" in text and text.endswith(f"peak {level}")

        # The source's first slot is present, selected by itself, and follows the level as it
        # changes on the wire.
        wait_for("the debugger to show level 200", lambda: shows(200), timeout=30)
        wait_for("the debugger to follow the level down to 90", lambda: shows(90), timeout=30)
        row = app.driver.execute_script("return document.querySelector('.dbg-row.selected').innerText")
        self.assertTrue(row.startswith("00"), row)

    def test_dmx_blocks_go_only_to_the_debugger_and_route_levels_only_to_the_main_window(self):
        # Each page names what it listens to: the main window would otherwise take every 22 KB
        # block, and the debugger every route's levels, for nothing. Statistics go to both.
        app, sender, sacn_in, main, debugger = self.start_with_debugger()
        count = """
            window.__counted = {};
            const deliver = window.__plivonEmit;
            window.__plivonEmit = (name, payload) => {
              window.__counted[name] = (window.__counted[name] || 0) + 1;
              return deliver(name, payload);
            };"""
        pages = {"main": main, "debugger": debugger}
        for handle in pages.values():
            app.driver.switch_to.window(handle)
            wait_for("the view's script", lambda: app.driver.execute_script(
                "return typeof window.__plivonEmit === 'function' && !!document.querySelector('#root > *')"))
        time.sleep(1)  # the debugger's naming of its events has reached the shell
        for handle in pages.values():
            app.driver.switch_to.window(handle)
            app.driver.execute_script(count)
        for seq in range(132):  # 3 s at the frame rate
            sender.sendto(e131_data(7, 1000 + seq, seq % 256), ("127.0.0.1", sacn_in))
            time.sleep(1 / 44)
        counted = {}
        for name, handle in pages.items():
            app.driver.switch_to.window(handle)
            counted[name] = app.driver.execute_script("return window.__counted")
        app.driver.switch_to.window(main)
        self.assertGreater(counted["debugger"].get("bridge:dmx", 0), 10, counted)
        self.assertGreater(counted["main"].get("route:levels", 0), 10, counted)
        self.assertNotIn("bridge:dmx", counted["main"], counted)
        self.assertNotIn("route:levels", counted["debugger"], counted)
        for name in pages:
            self.assertIn("bridge:stats", counted[name], counted)

    def test_a_signed_update_installs_with_progress_and_the_restart_runs_it(self):
        release = ReleaseServer(token="window-test-token")
        self.addCleanup(release.close)
        app = self.start(settings=release.settings())
        started = os.path.join(app.dir, "new-version-started")
        # The new version answers --version as its release says (it is tried before it is adopted)
        # and leaves a mark when it is started for real.
        program = ("#!/bin/sh\n"
                   "if [ \"$1\" = --version ]; then echo 'plivon 0.3.0'; exit 0; fi\n"
                   f"echo \"plivon 0.3.0 $*\" > '{started}'\n")
        versions = os.path.join(app.dir, "data", "org.plivon.Plivon", "versions")
        app.driver.execute_script("""
            window.__progress = [];
            const deliver = window.__plivonEmit;
            window.__plivonEmit = (name, payload) => {
              if (name === 'updater:progress') window.__progress.push(JSON.parse(payload).event);
              return deliver(name, payload);
            };""")

        # A release whose signature vouches for other bytes is refused and nothing is installed.
        release.publish("0.3.0", bundle(program), signed_data=bundle(program + "# other\n"))
        refused = app.invoke("check_update")
        self.assertIn("signature does not match", refused.get("err", ""), refused)
        self.assertEqual(os.listdir(versions) if os.path.isdir(versions) else [], [])

        release.publish("0.3.0", bundle(program))
        self.assertEqual(json.loads(app.invoke("check_update")["ok"]),
                         {"version": "0.3.0", "notes": "Test release"})
        self.assertEqual(app.invoke("install_update"), {"ok": "null"})
        events = app.driver.execute_script("return window.__progress")
        self.assertEqual((events[0], events[-1]), ("Started", "Finished"), events)
        self.assertIn("Progress", events)
        self.assertTrue(os.access(os.path.join(versions, "0.3.0", "bin", "plivon"), os.X_OK))
        self.assertTrue(all(auth == "Bearer window-test-token" for _, auth, _ in release.requests))
        self.assertIn(("/bundle.tar", "Bearer window-test-token", "application/octet-stream"), release.requests)
        self.assertNotIn("window-test-token", app.stderr() + app._read("stdout.log"))

        # The view allows the quit, then restarts: the same process becomes the new version.
        self.assertEqual(app.invoke("allow_quit"), {"ok": "null"})
        # Asked after this script has returned: the page goes away with the process.
        app.driver.execute_script(
            "setTimeout(() => window.webkit.messageHandlers.plivon.postMessage("
            "{command: 'restart_app', args: {}}).catch(() => {}), 200)")
        self.assertEqual(app.exit_code(), 0)
        with open(started) as f:
            self.assertTrue(f.read().startswith("plivon 0.3.0"))

    def test_confirm_discard_waits_for_the_answer_while_the_window_stays_live(self):
        app = self.start()
        for keys, discard in [("alt+d", True), ("alt+c", False), ("Escape", False)]:
            with self.subTest(keys=keys):
                app.driver.execute_script("""
                    window.__discard = undefined;
                    window.webkit.messageHandlers.plivon.postMessage({command: 'confirm_discard', args: {}})
                      .then((r) => { window.__discard = r; }, (e) => { window.__discard = 'error: ' + e.message; });""")
                dialog = wait_for("the discard dialog", lambda: windows_named("Unsaved changes"))[0]
                # The main thread is free while the command waits: other commands answer meanwhile.
                self.assertEqual(app.invoke("get_running"), {"ok": "false"})
                press(dialog, keys)
                answer = wait_for("the answer", lambda: app.driver.execute_script("return window.__discard"))
                self.assertEqual(answer, json.dumps(discard))
                wait_for("the dialog to close", lambda: not windows_named("Unsaved changes"))

    def test_quit_asks_with_the_right_text_once_and_cancel_keeps_the_windows(self):
        app, _ = self.start_sending()
        self.assertEqual(app.invoke("open_debugger"), {"ok": "null"})
        wait_for("the debugger window", lambda: windows_named("Plivon \u2014 DMX Debugger"))
        for (dirty, running), text in QUIT_TEXTS.items():
            with self.subTest(dirty=dirty, running=running):
                app.invoke("set_dirty", {"dirty": dirty})
                app.invoke("start_engine" if running else "stop_engine")
                wait_for("the engine state", lambda: app.invoke("get_running") == {"ok": json.dumps(running)})
                before = len(app.dialog_lines())
                app.press_in_main_window("ctrl+q")
                app.quit_dialog()
                # A second trigger while the dialog is open shows no second dialog.
                app.press_in_main_window("ctrl+q")
                time.sleep(0.5)
                self.assertEqual(len(windows_named("Quit Plivon")), 1)
                self.assertEqual(app.dialog_lines()[before:], ['plivon: dialog "Quit Plivon": ' + text])
                app.answer_quit_dialog("alt+c")
                self.assertTrue(app.alive())
                self.assertTrue(windows_named("Plivon"))
                self.assertTrue(windows_named("Plivon \u2014 DMX Debugger"))

    def test_quit_stops_output_with_termination_packets_and_exits_0(self):
        app, rx = self.start_sending()
        app.press_in_main_window("ctrl+q")
        app.answer_quit_dialog("alt+q")
        self.assertEqual(app.exit_code(), 0)
        self.assertEqual(app.dialog_lines(), ['plivon: dialog "Quit Plivon": ' + QUIT_TEXTS[(False, True)]])
        self.assert_terminated(rx)

    def test_a_restart_stops_output_and_replaces_the_process_with_the_application(self):
        app, rx = self.start_sending()
        before = app.web_processes()
        # The reply never comes: the page goes away with the process it talks to.
        app.driver.execute_script("""setTimeout(() => window.webkit.messageHandlers.plivon.postMessage(
            {command: 'set_manet_enabled', args: {enabled: true}}), 200);""")
        # The same process id, running the application again: it has started web processes anew.
        wait_for("the restarted application's web processes", lambda: app.web_processes() - before, timeout=30)
        self.assertTrue(app.alive())
        app.main_window()
        self.assertEqual(app.dialog_lines(), [])
        self.assert_terminated(rx)
        with open(os.path.join(app.dir, "config", "org.plivon.Plivon", "features.json")) as f:
            self.assertEqual(json.load(f).get("manet"), True)

    def test_losing_the_display_stops_output_with_termination_packets(self):
        for server in (Xvfb, Weston):
            with self.subTest(server=server.__name__):
                display = server()
                self.addCleanup(display.close)
                app, rx = self.start_sending(display.env())
                display.kill()
                self.assertEqual(app.exit_code(), 1, app.stderr()[-2000:])
                self.assertIn("plivon: the display connection was lost; stopping output", app.stderr())
                self.assert_terminated(rx)

    def test_under_wayland_the_windows_run_and_a_close_asks_first(self):
        weston = Weston()
        self.addCleanup(weston.close)
        app, rx = self.start_sending(weston.env())
        self.assertEqual(app.invoke("open_debugger"), {"ok": "null"})
        main = app.driver.current_window_handle
        debugger = wait_for("the debugger's page", lambda: [h for h in app.driver.window_handles if h != main])[0]
        # Closing a window (as its title bar would) while output runs brings up the confirmation.
        app.driver.switch_to.window(debugger)
        app.driver.close()
        wait_for("the quit dialog", lambda: app.dialog_lines())
        self.assertEqual(app.dialog_lines(), ['plivon: dialog "Quit Plivon": ' + QUIT_TEXTS[(False, True)]])
        time.sleep(0.5)
        self.assertTrue(app.alive())
        # No keyboard can be sent to a headless compositor: the signal ends it instead.
        os.kill(app.pid, signal.SIGTERM)
        self.assertEqual(app.exit_code(), 0)
        self.assert_terminated(rx)

    def test_memory_stays_flat_while_the_debugger_shows_live_dmx(self):
        app, _ = self.start_sending()
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.addCleanup(sender.close)
        sacn_in = app.graph["sources"][0]["kind"]["port"]
        self.assertEqual(app.invoke("open_debugger"), {"ok": "null"})
        seq = 0

        def feed(seconds):
            """sACN at the frame rate, every slot changing, for `seconds`."""
            nonlocal seq
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                seq += 1
                sender.sendto(e131_data(7, seq, seq % 256), ("127.0.0.1", sacn_in))
                time.sleep(1 / 44)

        def median_rss(seconds):
            samples = []
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                feed(1)
                samples.append(app.rss_kb())
            return sorted(samples)[len(samples) // 2]

        feed(30)  # warm-up: the page, its caches and the allocator settle
        before = median_rss(10)
        feed(120)
        after = median_rss(10)
        self.assertLess(after - before, 8 * 1024, f"RSS grew from {before} kB to {after} kB over two minutes")

    def test_sigterm_and_sighup_stop_output_cleanly_without_asking(self):
        # SIGHUP: the terminal or SSH session the window was started from has closed.
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                app, rx = self.start_sending()
                os.kill(app.pid, sig)
                self.assertEqual(app.exit_code(), 0)
                self.assertEqual(app.dialog_lines(), [])
                self.assert_terminated(rx)


def main():
    global PLIVON, UI_DIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--plivon", required=True)
    parser.add_argument("--ui", required=True)
    args, rest = parser.parse_known_args()
    PLIVON, UI_DIR = os.path.abspath(args.plivon), os.path.abspath(args.ui)
    if not os.path.isfile(os.path.join(UI_DIR, "index.html")):
        print(f"the view is not built ({UI_DIR}/index.html missing): run npm ci && npm run build in apps/bridge/ui",
              file=sys.stderr)
        return 1
    # A private X server for the whole run.
    xvfb = Xvfb()
    os.environ["DISPLAY"] = xvfb.display
    try:
        program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
        return 0 if program.result.wasSuccessful() else 1
    finally:
        xvfb.close()


if __name__ == "__main__":
    sys.exit(main())
