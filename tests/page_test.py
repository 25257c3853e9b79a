#!/usr/bin/env python3
"""Tests of eight-queens.html, the page that runs the WebAssembly program, in
a real browser: Debian's chromium, headless, driven through chromedriver
over WebDriver, opening the page from file:// as a user opens a download.

    page_test.py --page PAGE --fixture PAGE --version X.Y.Z [--screenshots DIR]
                 [--group CLASS]

The fixture is the same page holding a stand-in program that writes another
placement, each line in two writes, after lines on standard error, and exits
with status 3. chromium and chromedriver are found on PATH, or named by
CHROMIUM and CHROMEDRIVER. Screenshots of the page on a desktop and a phone,
in the light and the dark scheme, land in DIR.

Exits 0 when every case passed, 77 when every case was skipped, 1 otherwise.
"""

import argparse
import base64
import http.server
import json
import os
import selectors
import shutil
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
TAB, ENTER, CONTROL = "\ue004", "\ue007", "\ue009"


class WebDriver:
    """A WebDriver session, spoken to in WebDriver's JSON over HTTP, with the
    driver program that the engine's subclass starts on a free port."""

    name = ""

    def __init__(self, test, scheme="light", phone=False):
        self.test, self.scheme, self.phone = test, scheme, phone
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.profile = tempfile.TemporaryDirectory()
        test.addCleanup(self.profile.cleanup)
        self.driver = subprocess.Popen([*self.driver_command(), f"--port={port}"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
                test.fail(f"{self.driver_command()[0]} was not ready after {TIMEOUT} s")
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
        self.driver.terminate()
        ended(self.driver)

    def open(self, page):
        self.command("POST", "/url", {"url": page.resolve().as_uri()})

    def script(self, code, *args):
        return self.command("POST", "/execute/sync", {"script": code, "args": list(args)})

    def async_script(self, code, *args):
        """Runs code, which ends by calling its last argument with the result."""
        return self.command("POST", "/execute/async", {"script": code, "args": list(args)})

    def type(self, *keys):
        """Presses and releases each key in turn; a tuple is a chord."""
        self.command("POST", "/actions",
                     {"actions": [{"type": "key", "id": "keyboard", "actions": key_actions(keys)}]})

    def click(self, selector):
        found = self.command("POST", "/element", {"using": "css selector", "value": selector})
        self.command("POST", f"/element/{next(iter(found.values()))}/click", {})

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


def ended(process):
    """Waits for a process that was told to end; kills it after TIMEOUT."""
    try:
        process.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def key_actions(keys):
    actions = []
    for key in keys:
        chord = key if isinstance(key, tuple) else (key,)
        actions += [{"type": "keyDown", "value": k} for k in chord]
        actions += [{"type": "keyUp", "value": k} for k in reversed(chord)]
    return actions


class Chromium(WebDriver):
    """Debian's chromium, headless, through chromedriver, its colour scheme
    and a phone's screen emulated through the DevTools protocol."""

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

    def __init__(self, test, scheme="light", phone=False):
        super().__init__(test, scheme, phone)
        self.devtools("Emulation.setEmulatedMedia",
                      features=[{"name": "prefers-color-scheme", "value": scheme}])
        if phone:
            self.devtools("Emulation.setDeviceMetricsOverride", width=PHONE[0], height=PHONE[1],
                          deviceScaleFactor=2, mobile=True)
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


class WebKit(WebDriver):
    """WebKitGTK's MiniBrowser, through WebKitWebDriver, on a display of
    its own from Xvfb; its dark mode is a switch of MiniBrowser's. Its
    window cannot be made as narrow as a phone: the phone's screen is a
    frame of its width, in which the page opens."""

    name = "webkit"
    BROWSER = "/usr/lib/{}/webkit2gtk-4.1/MiniBrowser"

    def driver_command(self):
        xvfb_run = require(self.test, shutil.which("xvfb-run"), "xvfb-run is not installed")
        require(self.test, shutil.which("xauth"), "xauth is not installed")
        driver = require(self.test, shutil.which("WebKitWebDriver"),
                         "WebKitWebDriver is not installed")
        return [xvfb_run, "-a", driver]

    def capabilities(self):
        multiarch = subprocess.run(["gcc", "-print-multiarch"], capture_output=True,
                                   text=True).stdout.strip() if shutil.which("gcc") else ""
        browser = os.environ.get("MINIBROWSER") or self.BROWSER.format(multiarch)
        require(self.test, Path(browser).exists(), f"{browser} is not installed")
        arguments = ["--automation"] + (["--dark-mode"] if self.scheme == "dark" else [])
        return {"browserName": "MiniBrowser",
                "webkitgtk:browserOptions": {"binary": browser, "args": arguments}}

    def __init__(self, test, scheme="light", phone=False):
        super().__init__(test, scheme, phone)
        self.command("POST", "/window/rect", {"width": DESKTOP[0], "height": DESKTOP[1]})

    def open(self, page):
        if not self.phone:
            return super().open(page)
        frame = Path(self.profile.name) / "phone.html"
        frame.write_text(f'<!DOCTYPE html><body style="margin:0"><iframe src="{page.resolve().as_uri()}" '
                         f'width="{PHONE[0]}" height="{PHONE[1]}" style="border:0"></iframe>')
        super().open(frame)
        found = self.command("POST", "/element", {"using": "css selector", "value": "iframe"})
        self.command("POST", "/frame", {"id": found})


class Firefox:
    """Firefox ESR, headless, driven over WebDriver BiDi by puppeteer-core,
    through firefox-driver.mjs, which takes one command a line on standard
    input and answers each on standard output. The colour scheme is a
    preference that Firefox takes when it starts."""

    name = "firefox"

    def __init__(self, test, scheme="light", phone=False):
        node = require(test, shutil.which("node"), "node is not installed")
        firefox = require(test, os.environ.get("FIREFOX") or shutil.which("firefox-esr")
                          or shutil.which("firefox"), "firefox-esr is not installed")
        helper = require(test, BROWSER_CHECKS and (BROWSER_CHECKS / "firefox-driver.mjs").exists()
                         and BROWSER_CHECKS / "firefox-driver.mjs",
                         "the tests' firefox-driver.mjs is not installed (npm ci)")
        width, height = PHONE if phone else DESKTOP
        self.process = subprocess.Popen(
            [node, helper, firefox, scheme, str(width), str(height), "1" if phone else "0"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        test.addCleanup(self.stop)
        self.call("ready")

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
            ended(self.process)

    def open(self, page):
        self.call("open", page.resolve().as_uri())

    def script(self, code, *args):
        return self.call("script", code, list(args))

    def async_script(self, code, *args):
        return self.call("asyncScript", code, list(args))

    def type(self, *keys):
        self.call("keys", key_actions(keys))

    def click(self, selector):
        self.call("click", selector)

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
# rows (the column of each row's queens), what it says to screen readers,
# the status line and whether the button shows.
READ_PAGE = """
const board = document.querySelector('[aria-label="board"]');
return {
  heading: document.querySelector("h1").textContent,
  help: document.getElementById("help").textContent,
  terminal: [...document.querySelectorAll(".xterm-rows > div")].map(
    (row) => row.textContent.replace(/\\s+$/, "").replace(/\\u00a0/g, " ")),
  rows: [...board.querySelectorAll("tr")].map((row) =>
    [...row.querySelectorAll("td")].map((cell) => cell.textContent)),
  placements: [...document.querySelectorAll("#placements li")].map((item) => item.textContent),
  status: document.getElementById("status").textContent,
  again: !document.getElementById("run-again").hidden,
  focused: document.activeElement.classList.contains("xterm-helper-textarea"),
};
"""


def shown(page):
    """The lines that the terminal shows, without those it left blank."""
    return [line for line in page["terminal"] if line]


class PageTest(unittest.TestCase):
    def setUp(self):
        self.browser = ENGINE(self)

    def browse(self, scheme="light", phone=False):
        """A browser of its own for the colour scheme and the screen."""
        self.browser.stop()
        self.browser = ENGINE(self, scheme, phone)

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
        waits until the eighth queen is placed."""
        self.browser.open(page or PAGE)
        return self.wait_for("eight queens placed", lambda page: len(page["placements"]) == 8)

    def assert_waiting(self):
        time.sleep(SETTLE)
        self.assertEqual(self.read()["status"], "", "the program ended")

    def assert_queens(self, page, columns):
        queens = [[column for column, cell in enumerate(row) if cell] for row in page["rows"]]
        self.assertEqual(len(page["rows"]), 8)
        self.assertTrue(all(len(row) == 8 for row in page["rows"]), page["rows"])
        self.assertEqual(queens, [[column] for column in columns])
        self.assertTrue(all(cell in ("", QUEEN) for row in page["rows"] for cell in row))
        self.assertEqual(page["placements"],
                         [f"row {row}: column {column}" for row, column in enumerate(columns)])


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
        self.assertEqual(page["status"], "")
        self.assertFalse(page["again"])

    def test_whitespace_keeps_it_waiting_and_another_key_ends_it(self):
        self.open()
        self.browser.type(" ", TAB, ENTER, " ")
        self.assert_waiting()
        self.browser.type("q")
        page = self.wait_for("the end, with the keys echoed",
                             lambda page: page["status"] and " q" in page["terminal"])
        self.assertEqual(page["status"], "exit status 0")
        self.assertTrue(page["again"])

    def test_ctrl_d_ends_the_input(self):
        self.open()
        self.browser.type(ENTER)
        self.assert_waiting()
        self.browser.type((CONTROL, "d"))
        self.assertEqual(self.wait_for("the end", lambda page: page["status"])["status"],
                         "exit status 0")

    def test_run_again_starts_a_fresh_program_on_a_clean_terminal_and_board(self):
        self.open()
        self.browser.type("x")
        self.wait_for("the end", lambda page: page["again"])
        self.browser.click("#run-again")
        page = self.wait_for("the lines written again",
                             lambda page: page["terminal"][:9] == [*map(str, COLUMNS), ""])
        self.assertEqual(shown(page), [*map(str, COLUMNS)])
        self.assert_queens(page, COLUMNS)
        self.assertEqual((page["status"], page["again"]), ("", False))
        self.assertTrue(page["focused"], "the terminal does not have the keyboard")
        self.browser.type("y")
        self.assertEqual(self.wait_for("the end", lambda page: page["status"])["status"],
                         "exit status 0")

    def test_draws_each_line_in_a_frame_of_its_own_as_the_program_writes_it(self):
        self.open()
        self.browser.type("x")
        self.wait_for("the end", lambda page: page["again"])
        # The frames counted from here, and the frame in which each queen
        # was placed, for the run that Run again starts.
        self.browser.script(COUNT_FRAMES)
        self.browser.click("#run-again")
        self.wait_for("eight queens placed again", lambda page: len(page["placements"]) == 8)
        frames = self.browser.script("return window.placedInFrame;")
        self.assertEqual(len(frames), 8, frames)
        self.assertTrue(all(a < b for a, b in zip(frames, frames[1:])),
                        f"queens placed in the same frame: {frames}")


# Counts the animation frames, and notes the frame in which each queen is
# placed: an observer sees all that one task placed at once.
COUNT_FRAMES = """
window.frames = 0;
(function count() { window.frames += 1; requestAnimationFrame(count); })();
window.placedInFrame = [];
const placements = document.getElementById("placements");
new MutationObserver(() => {
  while (window.placedInFrame.length < placements.children.length) {
    window.placedInFrame.push(window.frames);
  }
}).observe(placements, {childList: true});
"""


class Keyboard(PageTest):
    def test_once_the_program_has_ended_tab_leaves_the_terminal_for_run_again(self):
        self.open()
        self.browser.type(TAB)
        self.assert_waiting()
        self.assertTrue(self.read()["focused"], "Tab left the terminal while the program ran")
        self.browser.type("q")
        self.wait_for("the end", lambda page: page["again"])
        self.browser.type(TAB)
        focused = self.browser.script("return document.activeElement.textContent;")
        self.assertEqual(focused, "Run again")
        # Pressed as a pointer presses it: Firefox, driven over WebDriver
        # BiDi, delivers Enter to a button but does not activate it.
        self.browser.click("#run-again")
        page = self.wait_for("eight queens placed again", lambda page: len(page["placements"]) == 8)
        self.assertTrue(page["focused"], "the terminal does not have the keyboard again")

    def test_draws_the_board_from_what_the_program_writes_to_standard_output(self):
        self.assert_queens(self.open(FIXTURE), FIXTURE_COLUMNS)
        # The terminal shows both streams, as many lines as it has room for.
        written = [str(value) for column in FIXTURE_COLUMNS for value in ((column + 1) % 8, column)]
        self.wait_for("both streams shown",
                      lambda page: shown(page) and shown(page) == written[-len(shown(page)):])
        self.browser.type("k")
        self.assertEqual(self.wait_for("the end", lambda page: page["status"])["status"],
                         "exit status 3")


class Isolation(PageTest):
    def test_requests_nothing_but_the_page_and_logs_no_error(self):
        self.open()
        self.browser.type("x")
        page = self.wait_for("the end", lambda page: page["status"])
        self.assertEqual(page["status"], "exit status 0")
        self.assertEqual(self.browser.script(LOADED), [])
        requests = self.browser.requests()
        if requests is not None:
            self.assertEqual(requests, [PAGE.resolve().as_uri()])
        errors = self.browser.errors()
        if errors is not None:
            self.assertEqual(errors, [])

    def test_its_policy_refuses_a_fetch_of_an_http_address_which_reaches_no_server(self):
        asked = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                asked.append(self.path)
                self.send_response(204)
                self.end_headers()

            def log_message(self, *arguments):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.shutdown)
        self.open()
        address = f"http://127.0.0.1:{server.server_address[1]}/"
        outcome = self.browser.async_script(FETCH, address)
        self.assertEqual(outcome["fetched"], "TypeError")
        self.assertIn("connect-src", outcome["violated"])
        self.assertEqual(asked, [])
        # From a file: page, Firefox does not apply the policy to a fetch of
        # a file: address; the others refuse it too.
        own = self.browser.async_script(FETCH, PAGE.resolve().as_uri())
        self.assertEqual(own["fetched"], "fetched" if ENGINE is Firefox else "TypeError")


# What the page loaded besides itself, as the browser's resource timing
# lists it.
LOADED = 'return performance.getEntriesByType("resource").map((entry) => entry.name);'

# A fetch of an address from inside the page: "fetched", or the name of the
# error; and the directives whose violations the page was told of.
FETCH = """
const [address, done] = arguments;
const violated = [];
document.addEventListener("securitypolicyviolation", (e) => violated.push(e.effectiveDirective));
fetch(address).then(() => "fetched", (error) => error.name).then(
  (fetched) => setTimeout(() => done({fetched, violated}), 100));
"""


# The page's background colour, as red, green and blue.
BACKGROUND = """
const [r, g, b] = getComputedStyle(document.documentElement).backgroundColor
  .match(/[0-9]+/g).map(Number);
return {background: [r, g, b], width: document.documentElement.scrollWidth,
        viewport: innerWidth,
        board: document.querySelector('[aria-label="board"]').getBoundingClientRect().toJSON(),
        terminal: document.getElementById("terminal").getBoundingClientRect().toJSON()};
"""


# The colours that the page shows: the queen's and the squares', the text's
# and its background's, and the terminal's, as red, green and blue.
COLOURS = """
const rgb = (colour) => colour.match(/[0-9.]+/g).slice(0, 3).map(Number);
const style = (element) => getComputedStyle(element);
const cells = document.querySelectorAll('[aria-label="board"] td');
const root = style(document.documentElement);
const variable = (name) => {
  const probe = document.createElement("span");
  probe.style.color = root.getPropertyValue(name);
  document.body.append(probe);
  const colour = rgb(style(probe).color);
  probe.remove();
  return colour;
};
return {queen: rgb(style(cells[0]).color), light: rgb(style(cells[0]).backgroundColor),
        dark: rgb(style(cells[1]).backgroundColor), text: rgb(root.color),
        background: rgb(root.backgroundColor), terminalText: variable("--terminal-text"),
        terminal: variable("--terminal")};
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
                        self.wait_for("the end", lambda page: page["again"])
                    self.assertEqual(self.browser.async_script(AXE), [])

    def test_the_queen_has_3_to_1_on_either_square_and_the_text_4_5_to_1_in_both_schemes(self):
        for scheme in ("light", "dark"):
            self.browse(scheme)
            self.open()
            shown = self.browser.script(COLOURS)
            for one, other, least in (("queen", "light", 3), ("queen", "dark", 3),
                                      ("text", "background", 4.5),
                                      ("terminalText", "terminal", 4.5)):
                with self.subTest(scheme=scheme, pair=(one, other)):
                    ratio = contrast(shown[one], shown[other])
                    self.assertGreaterEqual(ratio, least, f"{shown[one]} on {shown[other]}")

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
            self.wait_for("the end", lambda page: page["status"])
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
