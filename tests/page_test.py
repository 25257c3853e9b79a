#!/usr/bin/env python3
"""Tests of eight-queens.html, the page that runs the WebAssembly program, in
a real browser: Debian's chromium, headless, driven through chromedriver
over WebDriver, Firefox ESR or WebKitGTK, opening the page from file:// as a
user opens a download (or from a server on 127.0.0.1, where a case says).

    page_test.py --page PAGE --fixture PAGE --version X.Y.Z [--screenshots DIR]
                 [--engine chromium|firefox|webkit] [--browser-checks DIR]
                 [--group CLASS]

The fixture is the same page holding a stand-in program that writes another
placement, each line in two writes, after lines on standard error, and exits
with status 3. chromium and chromedriver are found on PATH, or named by
CHROMIUM and CHROMEDRIVER. Screenshots of the page on a desktop and a phone,
in the light and the dark scheme and in forced colours, land in DIR.

Every browser, driver and display that a case starts runs in a process group
of its own, which the case ends as a group, whatever else it started.

Exits 0 when every case passed, 77 when every case was skipped, 1 otherwise.
"""

import argparse
import base64
import http.server
import json
import os
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

from console_test import COLUMNS, TIMEOUT, require, run_cases

PAGE = FIXTURE = SCREENSHOTS = None
VERSION = ""
FIXTURE_COLUMNS = (5, 2, 4, 7, 0, 3, 1, 6)
QUEEN = "\u265b"
SETTLE = 0.5  # s, how long the program must keep waiting to count as waiting

# WebDriver's names for the keys that are not characters.
TAB, ENTER, SHIFT, CONTROL = "\ue004", "\ue007", "\ue008", "\ue009"

# What the page says of the program's state.
RUNNING = "The program is running."
WAITING = "The program is waiting for a key."
ENDED = "The program has ended, reporting success (exit status 0)."
FAILED = "The program has ended, reporting a failure (exit status 3)."


def start_group(test, command, **options):
    """Starts command in a process group of its own, which the case ends, as
    a group, when it ends."""
    process = subprocess.Popen(command, start_new_session=True, **options)
    test.addCleanup(end_group, process.pid, process)
    return process


def kept_in(folder):
    """The environment for a browser and its driver, whose home, settings,
    caches and scratch files (Chromium's crash reports and scoped folders,
    Firefox's remote settings, the accessibility bus's sockets) are then in
    folder, which the case removes once they have ended, rather than in the
    user's home or TMPDIR."""
    places = {"HOME": "home", "XDG_CONFIG_HOME": "home/.config",
              "XDG_CACHE_HOME": "home/.cache", "XDG_DATA_HOME": "home/.local/share",
              "TMPDIR": "tmp"}
    for place in places.values():
        (Path(folder) / place).mkdir(parents=True, exist_ok=True)
    return dict(os.environ, **{name: str(Path(folder) / place) for name, place in places.items()})


def end_group(group, leader=None):
    """Ends every process of a group: asked to end, then killed after
    TIMEOUT; returns once none is left."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(group, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if leader:
                leader.poll()  # a leader that has ended, reaped
            try:
                os.killpg(group, 0)
            except ProcessLookupError:
                return
            time.sleep(0.05)


class WebDriver:
    """A WebDriver session, spoken to in WebDriver's JSON over HTTP, with the
    driver program that the engine's subclass starts on a free port."""

    name = ""
    forced_colours = True  # whether the engine can be given forced colours

    def __init__(self, test, scheme="light", phone=False, forced=False):
        self.test, self.scheme, self.phone, self.forced = test, scheme, phone, forced
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.profile = tempfile.TemporaryDirectory()
        test.addCleanup(self.profile.cleanup)
        command = [*self.driver_command(), f"--port={port}"]
        self.driver = start_group(test, command, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, env=kept_in(self.profile.name))
        # Cleanups run last first: the session ends before the group does.
        test.addCleanup(self.stop)
        self.base = f"http://127.0.0.1:{port}"
        deadline = time.monotonic() + TIMEOUT
        while True:
            try:
                if self.call("GET", "/status")["ready"]:
                    break
            except (urllib.error.URLError, ConnectionError):
                pass
            if time.monotonic() > deadline:
                test.fail(f"{command[0]} was not ready after {TIMEOUT} s")
            time.sleep(0.1)
        session = self.call("POST", "/session",
                            {"capabilities": {"alwaysMatch": self.capabilities()}})
        self.session = f"/session/{session['sessionId']}"

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=TIMEOUT) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as error:
            raise AssertionError(f"WebDriver {method} {path}: {error.read().decode()}") from None

    def command(self, method, path, body=None):
        return self.call(method, self.session + path, body)

    def stop(self):
        if hasattr(self, "session"):
            try:
                self.call("DELETE", self.session)
            except (AssertionError, OSError):
                pass
            del self.session
        end_group(self.driver.pid, self.driver)

    def open(self, page):
        self.command("POST", "/url", {"url": page if isinstance(page, str)
                                      else page.resolve().as_uri()})

    def script(self, code, *args):
        return self.command("POST", "/execute/sync", {"script": code, "args": list(args)})

    def async_script(self, code, *args):
        """Runs code, which ends by calling its last argument with the result."""
        return self.command("POST", "/execute/async", {"script": code, "args": list(args)})

    def type(self, *keys):
        """Presses and releases each key in turn; a tuple is a chord."""
        self.command("POST", "/actions",
                     {"actions": [{"type": "key", "id": "keyboard", "actions": key_actions(keys)}]})

    def element(self, selector):
        """What selector finds, as WebDriver refers to it."""
        return self.command("POST", "/element", {"using": "css selector", "value": selector})

    def click(self, selector):
        self.command("POST", f"/element/{next(iter(self.element(selector).values()))}/click", {})

    def tap(self, selector):
        """Touches the middle of what selector finds, as a finger does."""
        self.command("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
            "actions": [{"type": "pointerMove", "x": 0, "y": 0,
                         "origin": self.element(selector)},
                        {"type": "pointerDown", "button": 0},
                        {"type": "pointerUp", "button": 0}]}]})
        self.command("DELETE", "/actions")

    def errors(self):
        """What the page logged as errors, or None where the engine does not
        say."""
        return None

    def requests(self):
        """The addresses the browser loaded since it last said, or None
        where the engine does not say."""
        return None

    def screenshot(self, name):
        if SCREENSHOTS:
            SCREENSHOTS.mkdir(parents=True, exist_ok=True)
            (SCREENSHOTS / f"{self.name}-{name}").write_bytes(
                base64.b64decode(self.command("GET", "/screenshot")))


def key_actions(keys):
    actions = []
    for key in keys:
        chord = key if isinstance(key, tuple) else (key,)
        actions += [{"type": "keyDown", "value": k} for k in chord]
        actions += [{"type": "keyUp", "value": k} for k in reversed(chord)]
    return actions


class Chromium(WebDriver):
    """Debian's chromium, headless, through chromedriver, its colour scheme,
    forced colours and a phone's screen emulated through the DevTools
    protocol, which also reads its accessibility tree."""

    name = "chromium"

    def driver_command(self):
        return [require(self.test, os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver"),
                        "chromedriver is not installed")]

    def capabilities(self):
        chromium = require(self.test, os.environ.get("CHROMIUM") or shutil.which("chromium"),
                           "chromium is not installed")
        # No sandbox only for root, whom chromium refuses to run in one; the
        # rest keeps it from the network that this machine does not have.
        arguments = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-sync",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-quic", f"--user-data-dir={self.profile.name}"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            arguments.append("--no-sandbox")
        return {"browserName": "chrome",
                "goog:chromeOptions": {"binary": chromium, "args": arguments},
                "goog:loggingPrefs": {"browser": "ALL", "performance": "ALL"}}

    def __init__(self, test, scheme="light", phone=False, forced=False):
        super().__init__(test, scheme, phone, forced)
        features = [{"name": "prefers-color-scheme", "value": scheme}]
        if forced:
            features.append({"name": "forced-colors", "value": "active"})
        self.devtools("Emulation.setEmulatedMedia", features=features)
        if phone:
            self.devtools("Emulation.setDeviceMetricsOverride", width=PHONE[0], height=PHONE[1],
                          deviceScaleFactor=2, mobile=True)
            self.devtools("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=1)
        else:
            self.command("POST", "/window/rect", {"width": DESKTOP[0], "height": DESKTOP[1]})

    def devtools(self, command, **params):
        return self.command("POST", "/goog/cdp/execute", {"cmd": command, "params": params})

    def log(self, kind):
        return self.command("POST", "/se/log", {"type": kind})

    def open(self, page):
        self.log("performance")  # what the browser loaded before
        super().open(page)

    def errors(self):
        return [entry["message"] for entry in self.log("browser") if entry["level"] == "SEVERE"]

    def requests(self):
        events = [json.loads(entry["message"])["message"] for entry in self.log("performance")]
        return [event["params"]["request"]["url"] for event in events
                if event["method"] == "Network.requestWillBeSent"]

    def accessibility_tree(self):
        """The page's accessibility tree, as nested dictionaries of role,
        name, description and children, without the nodes it ignores."""
        nodes = {node["nodeId"]: node for node in
                 self.devtools("Accessibility.getFullAXTree")["nodes"]}

        def shown(node):
            children = [child for child_id in node.get("childIds", [])
                        if child_id in nodes for child in shown(nodes[child_id])]
            if node.get("ignored"):
                return children
            value = lambda field: str(node.get(field, {}).get("value", ""))
            return [{"role": value("role"), "name": value("name"),
                     "description": value("description"), "children": children}]

        root = next(node for node in nodes.values() if "parentId" not in node)
        return shown(root)[0]


class WebKit(WebDriver):
    """WebKitGTK's MiniBrowser, through WebKitWebDriver, on a display of
    its own from Xvfb; its dark mode is a switch of MiniBrowser's. Its
    window cannot be made as narrow as a phone: the phone's screen is a
    frame of its width, in which the page opens."""

    name = "webkit"
    forced_colours = False
    BROWSER = "/usr/lib/{}/webkit2gtk-4.1/MiniBrowser"

    def driver_command(self):
        xvfb_run = require(self.test, shutil.which("xvfb-run"), "xvfb-run is not installed")
        require(self.test, shutil.which("xauth"), "xauth is not installed")
        driver = require(self.test, shutil.which("WebKitWebDriver"),
                         "WebKitWebDriver is not installed")
        # The display's authority in the profile, not in a folder of /tmp
        # that xvfb-run, ended by a signal, would leave.
        return [xvfb_run, "-a", "-f", Path(self.profile.name) / "Xauthority", driver]

    def capabilities(self):
        multiarch = subprocess.run(["gcc", "-print-multiarch"], capture_output=True,
                                   text=True).stdout.strip() if shutil.which("gcc") else ""
        browser = os.environ.get("MINIBROWSER") or self.BROWSER.format(multiarch)
        require(self.test, Path(browser).exists(), f"{browser} is not installed")
        arguments = ["--automation"] + (["--dark-mode"] if self.scheme == "dark" else [])
        return {"browserName": "MiniBrowser",
                "webkitgtk:browserOptions": {"binary": browser, "args": arguments}}

    def __init__(self, test, scheme="light", phone=False, forced=False):
        super().__init__(test, scheme, phone, forced)
        self.command("POST", "/window/rect", {"width": DESKTOP[0], "height": DESKTOP[1]})

    def open(self, page):
        if not self.phone:
            return super().open(page)
        address = page if isinstance(page, str) else page.resolve().as_uri()
        frame = Path(self.profile.name) / "phone.html"
        frame.write_text(f'<!DOCTYPE html><body style="margin:0"><iframe src="{address}" '
                         f'width="{PHONE[0]}" height="{PHONE[1]}" style="border:0"></iframe>')
        super().open(frame)
        found = self.command("POST", "/element", {"using": "css selector", "value": "iframe"})
        self.command("POST", "/frame", {"id": found})


class Firefox:
    """Firefox ESR, headless, driven over WebDriver BiDi by puppeteer-core,
    through firefox-driver.mjs, which takes one command a line on standard
    input and answers each on standard output. The colour scheme and forced
    colours are preferences that Firefox takes when it starts."""

    name = "firefox"
    forced_colours = True

    def __init__(self, test, scheme="light", phone=False, forced=False):
        node = require(test, shutil.which("node"), "node is not installed")
        firefox = require(test, os.environ.get("FIREFOX") or shutil.which("firefox-esr")
                          or shutil.which("firefox"), "firefox-esr is not installed")
        helper = require(test, BROWSER_CHECKS and (BROWSER_CHECKS / "firefox-driver.mjs").exists()
                         and BROWSER_CHECKS / "firefox-driver.mjs",
                         "the tests' firefox-driver.mjs is not installed (npm ci)")
        width, height = PHONE if phone else DESKTOP
        # Puppeteer's profile and what Firefox writes beside it, in a folder
        # removed once both have ended.
        scratch = tempfile.TemporaryDirectory()
        test.addCleanup(scratch.cleanup)
        self.process = start_group(
            test, [node, helper, firefox, scheme, str(width), str(height), "1" if phone else "0",
                   "1" if forced else "0"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env=kept_in(scratch.name))
        test.addCleanup(self.stop)
        # Firefox itself, in the group that puppeteer starts it in.
        browser = self.call("ready")
        if browser:
            test.addCleanup(end_group, os.getpgid(browser))

    def call(self, command, *args):
        self.process.stdin.write(json.dumps({"command": command, "args": args}) + "\n")
        self.process.stdin.flush()
        with selectors.DefaultSelector() as waiting:
            waiting.register(self.process.stdout, selectors.EVENT_READ)
            if not waiting.select(TIMEOUT):
                raise AssertionError(f"firefox-driver.mjs did not answer {command} in {TIMEOUT} s")
        line = self.process.stdout.readline()
        if not line:
            raise AssertionError(f"firefox-driver.mjs ended, asked {command}")
        answer = json.loads(line)
        if "error" in answer:
            raise AssertionError(f"firefox-driver.mjs {command}: {answer['error']}")
        return answer["value"]

    def stop(self):
        if self.process.poll() is None:
            try:
                self.call("close")
            except (AssertionError, OSError, ValueError):
                pass
            self.process.stdin.close()
        end_group(self.process.pid, self.process)

    def open(self, page):
        self.call("open", page if isinstance(page, str) else page.resolve().as_uri())

    def script(self, code, *args):
        return self.call("script", code, list(args))

    def async_script(self, code, *args):
        return self.call("asyncScript", code, list(args))

    def type(self, *keys):
        self.call("keys", key_actions(keys))

    def click(self, selector):
        self.call("click", selector)

    def tap(self, selector):
        self.call("tap", selector)

    def errors(self):
        return self.call("errors")

    def requests(self):
        return None

    def screenshot(self, name):
        if SCREENSHOTS:
            SCREENSHOTS.mkdir(parents=True, exist_ok=True)
            self.call("screenshot", str(SCREENSHOTS / f"{self.name}-{name}"))


ENGINES = {engine.name: engine for engine in (Chromium, Firefox, WebKit)}
ENGINE = Chromium
BROWSER_CHECKS = None  # the folder of firefox-driver.mjs, and of axe-core as npm ci put it
PHONE, DESKTOP = (375, 812), (1280, 800)


# What the page shows, read in one go: the terminal's lines, the board's
# rows (the queens drawn in each) and what names each square, the log's
# lines, the status line, which buttons show and whether the terminal has
# the keyboard.
READ_PAGE = """
const board = document.getElementById("board");
const shown = (id) => !document.getElementById(id).hidden;
return {
  heading: document.querySelector("h1").textContent,
  help: document.getElementById("help").textContent.replace(/\s+/g, " ").trim(),
  terminal: [...document.querySelectorAll(".xterm-rows > div")].map(
    (row) => row.textContent.replace(/\\s+$/, "").replace(/\\u00a0/g, " ")),
  rows: [...board.tBodies[0].rows].map((row) =>
    [...row.querySelectorAll("td")].map((cell) => cell.querySelector("[aria-hidden]")?.textContent ?? "")),
  names: [...board.querySelectorAll("td .for-screen-readers")].map((name) => name.textContent),
  log: [...document.getElementById("output").children].map((line) => line.textContent),
  status: document.getElementById("status").textContent,
  again: shown("run-again"),
  buttons: shown("end-wait") && shown("end-input"),
  focused: document.activeElement.classList.contains("xterm-helper-textarea"),
};
"""


def schemes(*cases):
    """The cases of colour scheme and forced colours that the engine has
    (WebKitGTK has no forced colours)."""
    return [(scheme, forced) for scheme, forced in cases if ENGINE.forced_colours or not forced]


def shown(page):
    """The lines that the terminal shows, without those it left blank."""
    return [line for line in page["terminal"] if line]


def queen_names(columns):
    return [f"row {row}, column {column}: queen" for row, column in enumerate(columns)]


class PageTest(unittest.TestCase):
    def setUp(self):
        self.browser = ENGINE(self)

    def browse(self, scheme="light", phone=False, forced=False):
        """A browser of its own for the colour scheme, the screen and the
        colours."""
        self.browser.stop()
        self.browser = ENGINE(self, scheme, phone, forced)

    def read(self):
        return self.browser.script(READ_PAGE)

    def wait_for(self, what, holds):
        """The page once holds(page) is true; fails after TIMEOUT."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            page = self.read()
            if holds(page):
                return page
            if time.monotonic() > deadline:
                self.fail(f"{what}, after {TIMEOUT} s: {page}")
            time.sleep(0.05)

    def open(self, page=None):
        """Opens the page, which the test has seen nothing of before, and
        waits until the program waits, its eight queens placed."""
        self.browser.open(page or PAGE)
        return self.wait_for("eight queens placed, and the program waiting",
                             lambda page: len(page["names"]) == 8 and page["status"] == WAITING)

    def end(self, status=ENDED):
        page = self.wait_for("the end", lambda page: page["again"])
        self.assertEqual(page["status"], status)
        return page

    def assert_waiting(self):
        time.sleep(SETTLE)
        self.assertEqual(self.read()["status"], WAITING, "the program ended")

    def assert_queens(self, page, columns):
        queens = [[column for column, cell in enumerate(row) if cell] for row in page["rows"]]
        self.assertEqual(len(page["rows"]), 8)
        self.assertTrue(all(len(row) == 8 for row in page["rows"]), page["rows"])
        self.assertEqual(queens, [[column] for column in columns])
        self.assertTrue(all(cell in ("", QUEEN) for row in page["rows"] for cell in row))
        self.assertEqual(page["names"], queen_names(columns))

    def assert_echoed(self, *lines):
        """The terminal shows these lines after the program's eight, and
        only blank lines after them, once it has drawn what it was given."""
        expected = [*lines, *[""] * (3 - len(lines))]
        self.wait_for(f"the keys echoed as {expected}",
                      lambda page: page["terminal"][8:11] == expected)


class Running(PageTest):
    def test_shows_the_eight_lines_and_draws_each_queen_where_its_line_says(self):
        self.open()
        # The terminal draws what it is given at the next frame.
        page = self.wait_for("the eight lines shown",
                             lambda page: page["terminal"][:9] == [*map(str, COLUMNS), ""])
        self.assertEqual(page["heading"], f"eight-queens {VERSION}")
        self.assertIn("Ctrl+D ends the input", page["help"])
        self.assertTrue(page["focused"], "the terminal does not have the keyboard")
        self.assert_queens(page, COLUMNS)
        self.assertEqual(page["log"], [*map(str, COLUMNS)])
        self.assertEqual((page["again"], page["buttons"]), (False, True))

    def test_whitespace_keeps_it_waiting_and_another_key_ends_it_each_key_echoed_once(self):
        self.open()
        self.browser.type(" ", TAB, ENTER, " ")
        self.assert_waiting()
        self.browser.type("q")
        page = self.end()
        # Tab moves the cursor, as in a terminal; a doubled key would show.
        self.assert_echoed("", " q")
        self.assertEqual((page["again"], page["buttons"]), (True, False))
        # The end is said once, in words, and not as a line of the program's.
        self.assertEqual(page["log"], [*map(str, COLUMNS)])

    def test_ctrl_d_ends_the_input(self):
        self.open()
        self.browser.type(ENTER)
        self.assert_waiting()
        self.browser.type((CONTROL, "d"))
        self.end()

    def test_run_again_starts_a_fresh_program_on_a_clean_terminal_and_board(self):
        self.open()
        self.browser.type("x")
        self.end()
        self.browser.click("#run-again")
        page = self.wait_for("the lines written again",
                             lambda page: page["terminal"][:9] == [*map(str, COLUMNS), ""]
                             and page["status"] == WAITING)
        self.assertEqual(shown(page), [*map(str, COLUMNS)])
        self.assert_queens(page, COLUMNS)
        self.assertEqual(page["log"], [*map(str, COLUMNS)])
        self.assertEqual((page["again"], page["buttons"]), (False, True))
        self.assertTrue(page["focused"], "the terminal does not have the keyboard")
        self.browser.type("y")
        self.end()

    def test_draws_each_line_in_a_frame_of_its_own_as_the_program_writes_it(self):
        self.open()
        self.browser.type("x")
        self.end()
        # The frames counted from here, and the frame in which each queen
        # was placed, for the run that Run again starts.
        self.browser.script(COUNT_FRAMES)
        self.browser.click("#run-again")
        self.wait_for("eight queens placed again", lambda page: len(page["names"]) == 8)
        frames = self.browser.script("return window.placedInFrame;")
        self.assertEqual(len(frames), 8, frames)
        self.assertTrue(all(a < b for a, b in zip(frames, frames[1:])),
                        f"queens placed in the same frame: {frames}")

    def test_draws_the_board_from_what_the_program_writes_to_standard_output(self):
        page = self.open(FIXTURE)
        self.assert_queens(page, FIXTURE_COLUMNS)
        # The terminal shows both streams, as many lines as it has room for,
        # and the log says each line of both once.
        written = [str(value) for column in FIXTURE_COLUMNS for value in ((column + 1) % 8, column)]
        self.wait_for("both streams shown",
                      lambda page: shown(page) and shown(page) == written[-len(shown(page)):])
        self.assertEqual(page["log"], written)
        self.browser.type("k")
        self.end(FAILED)


# Counts the animation frames, and notes the frame in which each queen is
# placed: an observer sees all that one task placed at once.
COUNT_FRAMES = """
window.frames = 0;
(function count() { window.frames += 1; requestAnimationFrame(count); })();
window.placedInFrame = [];
const board = document.getElementById("board");
new MutationObserver(() => {
  const placed = board.querySelectorAll("td .for-screen-readers").length;
  while (window.placedInFrame.length < placed) window.placedInFrame.push(window.frames);
}).observe(board, {childList: true, subtree: true});
"""


# Text that comes to the terminal without a key of its own, as a phone's
# keyboard sends it: a key with code 229 whose text comes in an input event
# in a later task, and text inserted with no key at all.
TEXT_WITHOUT_KEY = """
const [kind, text, done] = arguments;
const area = document.querySelector(".xterm-helper-textarea");
area.focus();
const key = (type) => {
  const event = new KeyboardEvent(type, {key: "Unidentified", bubbles: true, cancelable: true});
  Object.defineProperty(event, "keyCode", {get: () => 229});
  area.dispatchEvent(event);
};
const later = (then) => setTimeout(then, 50);
if (kind === "insertText") {
  document.execCommand("insertText", false, text);
  later(done);
} else {
  key("keydown");
  later(() => {
    document.execCommand("insertText", false, text);
    later(() => { key("keyup"); later(done); });
  });
}
"""


class Keyboard(PageTest):
    def test_once_the_program_has_ended_tab_leaves_the_terminal_for_run_again(self):
        self.open()
        self.browser.type(TAB)
        self.assert_waiting()
        self.assertTrue(self.read()["focused"], "Tab left the terminal while the program ran")
        self.browser.type("q")
        self.end()
        self.browser.type(TAB)
        focused = self.browser.script("return document.activeElement.textContent;")
        self.assertEqual(focused, "Run again")
        # Pressed as a pointer presses it: Firefox, driven over WebDriver
        # BiDi, delivers Enter to a button but does not activate it.
        self.browser.click("#run-again")
        page = self.wait_for("eight queens placed again", lambda page: len(page["names"]) == 8)
        self.assertTrue(page["focused"], "the terminal does not have the keyboard again")

    def test_shift_tab_leaves_the_terminal_while_the_program_goes_on_waiting(self):
        self.open()
        self.browser.type((SHIFT, TAB))
        self.assert_waiting()
        page = self.read()
        self.assertFalse(page["focused"], "Shift+Tab did not leave the terminal")
        self.assert_echoed()  # Shift+Tab was not input

    def test_text_that_comes_without_a_key_reaches_the_program_once(self):
        for kind in ("insertText", "key code 229"):
            with self.subTest(kind):
                self.open()
                for text in (" ", "q"):
                    self.browser.async_script(TEXT_WITHOUT_KEY, kind, text)
                    if text == " ":
                        self.assert_waiting()
                self.end()
                self.assert_echoed(" q")

    def test_text_from_an_input_method_reaches_the_program_once(self):
        if ENGINE is not Chromium:
            self.skipTest("only Chromium's driver composes text as an input method does")
        self.open()
        # Each in a task of its own: a key with code 229, as Android's
        # keyboards send it, the text a moment later, or a composition, then
        # the text.
        for text, composed in ((" ", False), ("q", True)):
            self.browser.devtools("Input.dispatchKeyEvent", type="rawKeyDown",
                                  windowsVirtualKeyCode=229, key="Unidentified")
            time.sleep(0.1)
            if composed:
                self.browser.devtools("Input.imeSetComposition", text=text, selectionStart=1,
                                      selectionEnd=1)
            self.browser.devtools("Input.insertText", text=text)
            self.browser.devtools("Input.dispatchKeyEvent", type="keyUp",
                                  windowsVirtualKeyCode=229, key="Unidentified")
            if text == " ":
                self.assert_waiting()
        self.end()
        self.assert_echoed(" q")


class Touch(PageTest):
    def test_a_tap_gives_the_terminal_the_keyboard_whose_text_ends_the_wait(self):
        self.browse(phone=True)
        self.open()
        self.browser.script("document.activeElement.blur();")
        self.assertFalse(self.read()["focused"])
        self.browser.tap("#terminal")
        self.assertTrue(self.wait_for("the terminal focused", lambda page: page["focused"]))
        self.assertIn("tap the terminal to type", self.read()["help"])
        self.browser.async_script(TEXT_WITHOUT_KEY, "key code 229", "q")
        self.end()
        self.assert_echoed("q")

    def test_a_button_ends_the_wait_and_another_the_input_each_leaving_the_keyboard_on_run_again(
            self):
        for button, echo in (("#end-wait", "q"), ("#end-input", "")):
            with self.subTest(button):
                self.open()
                self.browser.click(button)
                self.end()
                self.assert_echoed(echo)
                focused = self.browser.script("return document.activeElement.id;")
                self.assertEqual(focused, "run-again")


# The focus ring that shows on what has the keyboard (the terminal's box for
# the terminal), and the page's background, as red, green and blue.
RING = """
const rgb = (colour) => colour.match(/[0-9.]+/g).slice(0, 3).map(Number);
const focused = document.activeElement;
const ringed = focused.closest("#terminal") ?? focused;
const ring = getComputedStyle(ringed);
return {focused: focused.id || focused.className, style: ring.outlineStyle,
        width: parseFloat(ring.outlineWidth), colour: rgb(ring.outlineColor),
        background: rgb(getComputedStyle(document.documentElement).backgroundColor)};
"""


class Access(PageTest):
    def test_the_accessibility_tree_follows_the_run_line_by_line_and_names_every_queen(self):
        if ENGINE is not Chromium:
            self.skipTest("only Chromium's driver reads the accessibility tree")
        self.open()
        tree = self.browser.accessibility_tree()

        def found(node, role):
            return ([node] if node["role"] == role else []) + [
                match for child in node["children"] for match in found(child, role)]

        def text(node):
            return [node["name"]] if node["role"] == "StaticText" else [
                line for child in node["children"] for line in text(child)]

        logs = found(tree, "log")
        self.assertEqual(len(logs), 1)
        self.assertEqual(logs[0]["name"], "What the program writes")
        self.assertEqual(text(logs[0]), [*map(str, COLUMNS)])
        (board,) = found(tree, "table")
        self.assertEqual([header["name"] for header in found(board, "columnheader")],
                         [f"column {n}" for n in range(8)])
        self.assertEqual([header["name"] for header in found(board, "rowheader")],
                         [f"row {n}" for n in range(8)])
        self.assertEqual([cell["name"] for cell in found(board, "cell") if cell["name"]],
                         queen_names(COLUMNS))
        # The terminal is described by the instructions, which come first.
        (terminal,) = found(tree, "textbox")
        help_text = " ".join(self.read()["help"].split())
        self.assertEqual(" ".join(terminal["description"].split()), help_text)
        everything = [" ".join(line.split()) for line in text(tree)]
        self.assertIn(help_text, everything)
        self.assertIn("numbered from 0 to 7", " ".join(everything))
        self.assertLess(everything.index(help_text), everything.index(str(COLUMNS[0])))
        self.browser.type("q")
        self.end()
        (status,) = found(self.browser.accessibility_tree(), "status")
        self.assertEqual(text(status), [ENDED])

    def test_focus_shows_on_the_terminal_and_every_button_in_both_schemes_and_forced_colours(
            self):
        for scheme, forced in schemes(("light", False), ("dark", False), ("light", True)):
            with self.subTest(scheme=scheme, forced=forced):
                self.browse(scheme, forced=forced)
                self.open()
                rings = {"terminal, waiting": self.browser.script(RING)}
                self.browser.script('document.getElementById("end-wait").focus();')
                rings["End the wait"] = self.browser.script(RING)
                self.browser.script('document.querySelector(".xterm-helper-textarea").focus();')
                self.browser.type("q")
                self.end()
                rings["terminal, ended"] = self.browser.script(RING)
                self.browser.type(TAB)
                rings["Run again"] = self.browser.script(RING)
                self.assertEqual(rings["Run again"]["focused"], "run-again")
                for where, ring in rings.items():
                    with self.subTest(where):
                        self.assertNotEqual(ring["style"], "none", ring)
                        self.assertGreaterEqual(ring["width"], 2, ring)
                        self.assertGreaterEqual(contrast(ring["colour"], ring["background"]), 3,
                                                ring)
                self.browser.screenshot(f"focus-{scheme}{'-forced' if forced else ''}.png")


class Isolation(PageTest):
    def test_requests_nothing_but_the_page_and_logs_no_error(self):
        self.open()
        self.browser.type("x")
        self.end()
        self.assertEqual(self.browser.script(LOADED), [])
        requests = self.browser.requests()
        if requests is not None:
            self.assertEqual(requests, [PAGE.resolve().as_uri()])
        errors = self.browser.errors()
        if errors is not None:
            self.assertEqual(errors, [])

    def test_served_over_http_it_is_asked_for_nothing_else_and_logs_no_error(self):
        asked = []
        address = serve(self, asked, PAGE.read_bytes())
        self.open(address)
        self.browser.type("x")
        self.end()
        self.assertEqual(asked, ["/"])
        errors = self.browser.errors()
        if errors is not None:
            self.assertEqual(errors, [])

    def test_its_policy_refuses_a_fetch_of_an_http_address_which_reaches_no_server(self):
        asked = []
        address = serve(self, asked, b"")
        self.open()
        outcome = self.browser.async_script(FETCH, address)
        self.assertEqual(outcome["fetched"], "TypeError")
        self.assertIn("connect-src", outcome["violated"])
        self.assertEqual(asked, [])
        # From a file: page, Firefox does not apply the policy to a fetch of
        # a file: address; the others refuse it too.
        own = self.browser.async_script(FETCH, PAGE.resolve().as_uri())
        self.assertEqual(own["fetched"], "fetched" if ENGINE is Firefox else "TypeError")

    def test_without_webassembly_or_javascript_it_says_so_and_offers_nothing_that_cannot_work(
            self):
        if ENGINE is not Chromium:
            self.skipTest("only Chromium's driver takes WebAssembly or JavaScript away")
        self.browser.devtools("Page.addScriptToEvaluateOnNewDocument",
                              source="delete globalThis.WebAssembly;")
        self.browser.open(PAGE)
        self.assertEqual(self.browser.script(VISIBLE), ["no-webassembly"])
        notice = self.browser.script('return document.getElementById("no-webassembly").textContent')
        self.assertIn("cannot run the program: it has no WebAssembly", " ".join(notice.split()))
        self.assertEqual(self.browser.errors(), [])
        self.browser.screenshot("without-webassembly.png")
        # Without JavaScript the page says so, and shows no empty terminal
        # or board.
        self.browse()
        self.browser.devtools("Emulation.setScriptExecutionDisabled", value=True)
        self.browser.open(PAGE)
        shown_text = [" ".join(line.split()) for line in
                      self.browser.devtools("Runtime.evaluate", expression=NOSCRIPT,
                                            returnByValue=True)["result"]["value"]]
        self.assertTrue(any("runs the program with JavaScript" in line for line in shown_text),
                        shown_text)
        self.assertFalse(any("Ctrl+D" in line for line in shown_text), shown_text)
        self.browser.screenshot("without-javascript.png")


def serve(test, asked, body):
    """Serves body at every address on 127.0.0.1 until the case ends, noting
    each path asked for; returns the address of /."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            asked.append(self.path)
            self.send_response(200 if body else 204)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *arguments):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    test.addCleanup(server.server_close)
    test.addCleanup(server.shutdown)
    return f"http://127.0.0.1:{server.server_address[1]}/"


# What the page loaded besides itself, as the browser's resource timing
# lists it.
LOADED = 'return performance.getEntriesByType("resource").map((entry) => entry.name);'

# Which of the page's parts show, where it has no WebAssembly.
VISIBLE = """
return ["help", "no-webassembly", "terminal", "controls", "status", "board"].filter(
  (id) => document.getElementById(id).getClientRects().length > 0);
"""

# The text that shows, read by the DevTools protocol where the page's own
# scripts do not run.
NOSCRIPT = """
[...document.querySelectorAll("p")].filter((p) => p.getClientRects().length > 0)
  .map((p) => p.textContent)
"""

# A fetch of an address from inside the page: "fetched", or the name of the
# error; and the directives whose violations the page was told of.
FETCH = """
const [address, done] = arguments;
const violated = [];
document.addEventListener("securitypolicyviolation", (e) => violated.push(e.effectiveDirective));
fetch(address).then(() => "fetched", (error) => error.name).then(
  (fetched) => setTimeout(() => done({fetched, violated}), 100));
"""


# The page's background colour, as red, green and blue, and where the board
# and the terminal are.
BACKGROUND = """
const [r, g, b] = getComputedStyle(document.documentElement).backgroundColor
  .match(/[0-9]+/g).map(Number);
return {background: [r, g, b], width: document.documentElement.scrollWidth,
        viewport: innerWidth,
        board: document.getElementById("board").getBoundingClientRect().toJSON(),
        terminal: document.getElementById("terminal").getBoundingClientRect().toJSON()};
"""


# The colours that the page shows, as red, green and blue: each square's
# and the queen's on it, the text's and its background's, the terminal's
# and its cursor's.
COLOURS = """
const rgb = (colour) => colour.match(/[0-9.]+/g).slice(0, 3).map(Number);
const style = (element) => getComputedStyle(element);
const square = (cell) => ({background: rgb(style(cell).backgroundColor),
                           queen: rgb(style(cell).color), dark: cell.classList.contains("dark"),
                           placed: !!cell.querySelector("[aria-hidden]")});
const root = style(document.documentElement);
const box = document.getElementById("terminal");
const cursor = box.querySelector(".xterm-cursor");
return {squares: [...document.querySelectorAll("#board tbody td")].map(square),
        text: rgb(root.color), background: rgb(root.backgroundColor),
        terminalText: rgb(style(box.querySelector(".xterm-rows")).color),
        terminal: rgb(style(box).backgroundColor),
        cursor: cursor && rgb(style(cursor).backgroundColor)};
"""


def contrast(one, other):
    """WCAG's contrast ratio of two colours."""
    def luminance(colour):
        linear = [(c / 255 / 12.92) if c / 255 <= 0.04045 else ((c / 255 + 0.055) / 1.055) ** 2.4
                  for c in colour]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    lighter, darker = sorted((luminance(one), luminance(other)), reverse=True)
    return (lighter + 0.05) / (darker + 0.05)


# axe-core's verdict on the page as it is shown.
AXE = """
const done = arguments[arguments.length - 1];
axe.run(document, {resultTypes: ["violations"]}).then(
  (result) => done(result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.length})`)),
  (error) => done([`axe failed: ${error}`]));
"""

# The terminal's font size, the root's, whether the terminal's screen
# overflows its box, and whether the page scrolls sideways, once the root's
# font is the size given.
TEXT_SIZE = """
const [size, done] = arguments;
document.documentElement.style.fontSize = size;
const box = document.getElementById("terminal");
const read = () => ({
  root: parseFloat(getComputedStyle(document.documentElement).fontSize),
  terminal: parseFloat(getComputedStyle(box.querySelector(".xterm-rows")).fontSize),
  overflows: box.querySelector(".xterm-screen").getBoundingClientRect().right
    > box.getBoundingClientRect().right - parseFloat(getComputedStyle(box).paddingRight) + 1,
  width: document.documentElement.scrollWidth, viewport: innerWidth});
requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(() => done(read()), 100)));
"""


class Layout(PageTest):
    def test_axe_core_finds_nothing_before_and_after_the_run_in_both_schemes(self):
        axe = BROWSER_CHECKS and BROWSER_CHECKS / "node_modules/axe-core/axe.min.js"
        axe = require(self, axe and axe.exists() and axe.read_text(),
                      "axe-core is not installed (npm ci in tests/browser)")
        for scheme in ("light", "dark"):
            self.browse(scheme)
            self.open()
            self.browser.script(axe)
            for moment in ("waiting", "ended"):
                with self.subTest(scheme=scheme, moment=moment):
                    if moment == "ended":
                        self.browser.type("q")
                        self.end()
                    self.assertEqual(self.browser.async_script(AXE), [])

    def test_the_squares_are_3_to_1_apart_and_the_queen_3_to_1_on_each_in_every_scheme(self):
        for scheme, forced in schemes(("light", False), ("dark", False), ("light", True),
                                      ("dark", True)):
            with self.subTest(scheme=scheme, forced=forced):
                self.browse(scheme, forced=forced)
                self.open()
                shown = self.browser.script(COLOURS)
                light = {tuple(s["background"]) for s in shown["squares"] if not s["dark"]}
                dark = {tuple(s["background"]) for s in shown["squares"] if s["dark"]}
                self.assertEqual((len(light), len(dark)), (1, 1), shown["squares"])
                self.assertGreaterEqual(contrast(*light, *dark), 3, (light, dark))
                # The queen on either square, wherever one stands.
                for square in shown["squares"]:
                    self.assertGreaterEqual(contrast(square["queen"], square["background"]), 3,
                                            square)
                self.assertEqual(sum(square["placed"] for square in shown["squares"]), 8)
                for one, other, least in (("text", "background", 4.5),
                                          ("terminalText", "terminal", 4.5),
                                          ("cursor", "terminal", 3)):
                    self.assertGreaterEqual(contrast(shown[one], shown[other]), least,
                                            (one, other, shown[one], shown[other]))
                if forced:
                    # The terminal, its cursor with it, in the system's colours.
                    self.assertEqual([shown["terminalText"], shown["cursor"], shown["terminal"]],
                                     [shown["text"], shown["text"], shown["background"]])
                    self.browser.screenshot(f"desktop-{scheme}-forced.png")

    def test_the_terminals_font_follows_the_root_font_size_and_refits_on_a_phone(self):
        self.browse(phone=True)
        self.open()
        for size, root in (("", 16), ("32px", 32), ("200%", 32), ("", 16)):
            with self.subTest(size=size):
                shown = self.browser.async_script(TEXT_SIZE, size)
                self.assertEqual(shown["root"], root)
                self.assertEqual(shown["terminal"], root)
                self.assertLessEqual(shown["width"], shown["viewport"], "the page scrolls sideways")
                self.assertFalse(shown["overflows"], "the terminal's columns overflow its box")
                if size == "32px":
                    self.browser.screenshot("phone-text-32px.png")

    def test_fits_a_phone_without_scrolling_sideways_in_the_light_and_the_dark_scheme(self):
        brightness = {}
        for scheme in ("light", "dark"):
            with self.subTest(scheme):
                self.browse(scheme, phone=True)
                self.open()
                shown = self.browser.script(BACKGROUND)
                self.assertEqual(shown["viewport"], 375)
                self.assertLessEqual(shown["width"], 375, "the page scrolls sideways")
                self.assertGreaterEqual(shown["board"]["top"], shown["terminal"]["bottom"],
                                        "the board is not below the terminal")
                brightness[scheme] = sum(shown["background"]) / 3
                self.browser.screenshot(f"phone-{scheme}.png")
        self.assertGreater(brightness.get("light", 255), 200)
        self.assertLess(brightness.get("dark", 0), 60)

    def test_puts_the_board_beside_the_terminal_on_a_desktop(self):
        for scheme in ("light", "dark"):
            self.browse(scheme)
            self.open()
            self.browser.type("q")
            self.end()
            shown = self.browser.script(BACKGROUND)
            self.assertGreaterEqual(shown["board"]["left"], shown["terminal"]["right"])
            self.browser.screenshot(f"desktop-{scheme}.png")


def main():
    global PAGE, FIXTURE, SCREENSHOTS, VERSION, ENGINE, BROWSER_CHECKS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--engine", choices=ENGINES, default="chromium")
    parser.add_argument("--browser-checks", type=Path,
                        help="the folder of firefox-driver.mjs and the node_modules that npm ci "
                             "installed from tests/browser's lockfile")
    parser.add_argument("--page", type=Path, required=True)
    parser.add_argument("--fixture", type=Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--screenshots", type=Path)
    parser.add_argument("--group", help="run only the cases of this class")
    options = parser.parse_args()
    PAGE, FIXTURE, SCREENSHOTS, VERSION = (options.page, options.fixture, options.screenshots,
                                           options.version)
    ENGINE, BROWSER_CHECKS = ENGINES[options.engine], options.browser_checks
    return run_cases(sys.modules[__name__], options.group)


if __name__ == "__main__":
    sys.exit(main())
