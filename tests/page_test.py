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
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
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
    """A session of chromedriver's with headless chromium, spoken to in
    WebDriver's JSON over HTTP."""

    def __init__(self, test):
        chromium = require(test, os.environ.get("CHROMIUM") or shutil.which("chromium"),
                           "chromium is not installed")
        chromedriver = require(test, os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver"),
                               "chromedriver is not installed")
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.driver = subprocess.Popen([chromedriver, f"--port={port}"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        test.addCleanup(self.stop)
        self.base = f"http://127.0.0.1:{port}"
        self.profile = tempfile.TemporaryDirectory()
        test.addCleanup(self.profile.cleanup)
        deadline = time.monotonic() + TIMEOUT
        while True:
            try:
                if self.call("GET", "/status")["ready"]:
                    break
            except (urllib.error.URLError, ConnectionError):
                pass
            if time.monotonic() > deadline:
                test.fail(f"chromedriver was not ready after {TIMEOUT} s")
            time.sleep(0.1)
        # No sandbox only for root, whom chromium refuses to run in one; the
        # rest keeps it from the network that this machine does not have.
        arguments = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-sync",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-quic", f"--user-data-dir={self.profile.name}"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            arguments.append("--no-sandbox")
        capabilities = {
            "browserName": "chrome",
            "goog:chromeOptions": {"binary": chromium, "args": arguments},
            "goog:loggingPrefs": {"browser": "ALL", "performance": "ALL"},
        }
        session = self.call("POST", "/session", {"capabilities": {"alwaysMatch": capabilities}})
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
        try:
            self.driver.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.driver.kill()
            self.driver.wait()

    def devtools(self, command, **params):
        return self.command("POST", "/goog/cdp/execute", {"cmd": command, "params": params})

    def open(self, page):
        self.command("POST", "/url", {"url": page.resolve().as_uri()})

    def script(self, code, *args):
        return self.command("POST", "/execute/sync", {"script": code, "args": list(args)})

    def type(self, *keys):
        """Presses and releases each key in turn; a tuple is a chord."""
        actions = []
        for key in keys:
            chord = key if isinstance(key, tuple) else (key,)
            actions += [{"type": "keyDown", "value": k} for k in chord]
            actions += [{"type": "keyUp", "value": k} for k in reversed(chord)]
        self.command("POST", "/actions",
                     {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})

    def log(self, kind):
        return self.command("POST", "/se/log", {"type": kind})

    def screenshot(self, name):
        if SCREENSHOTS:
            SCREENSHOTS.mkdir(parents=True, exist_ok=True)
            (SCREENSHOTS / name).write_bytes(base64.b64decode(self.command("GET", "/screenshot")))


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
        self.browser = WebDriver(self)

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
        self.browser.log("performance")  # what the browser loaded before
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
        self.browser.command("POST", f"/element/{self.run_again()}/click", {})
        page = self.wait_for("the lines written again",
                             lambda page: page["terminal"][:9] == [*map(str, COLUMNS), ""])
        self.assertEqual(shown(page), [*map(str, COLUMNS)])
        self.assert_queens(page, COLUMNS)
        self.assertEqual((page["status"], page["again"]), ("", False))
        self.assertTrue(page["focused"], "the terminal does not have the keyboard")
        self.browser.type("y")
        self.assertEqual(self.wait_for("the end", lambda page: page["status"])["status"],
                         "exit status 0")

    def run_again(self):
        found = self.browser.command("POST", "/element",
                                     {"using": "xpath", "value": "//button[.='Run again']"})
        return next(iter(found.values()))

    def test_draws_each_line_in_a_frame_of_its_own_as_the_program_writes_it(self):
        self.open()
        self.browser.type("x")
        self.wait_for("the end", lambda page: page["again"])
        # The frames counted from here, and the frame in which each queen
        # was placed, for the run that Run again starts.
        self.browser.script(COUNT_FRAMES)
        self.browser.command("POST", f"/element/{self.run_again()}/click", {})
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
        self.browser.type(ENTER)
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
        self.wait_for("the end", lambda page: page["status"])
        page = PAGE.resolve().as_uri()
        events = [json.loads(entry["message"])["message"] for entry in self.browser.log("performance")]
        requests = [event["params"]["request"]["url"] for event in events
                    if event["method"] == "Network.requestWillBeSent"
                    and event["params"].get("documentURL") == page]
        self.assertEqual(requests, [page])
        errors = [entry for entry in self.browser.log("browser") if entry["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def test_its_policy_refuses_every_fetch(self):
        self.open()
        outcome = self.browser.command("POST", "/execute/async", {"script": """
            const done = arguments[arguments.length - 1];
            fetch(document.location.href).then(() => done("fetched"), (e) => done(e.name));
        """, "args": []})
        self.assertEqual(outcome, "TypeError")
        violations = [entry for entry in self.browser.log("browser")
                      if "Content Security Policy" in entry["message"]]
        self.assertTrue(violations, "no violation of the policy was reported")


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


class Layout(PageTest):
    def test_the_queen_has_3_to_1_on_either_square_and_the_text_4_5_to_1_in_both_schemes(self):
        for scheme in ("light", "dark"):
            self.browser.devtools("Emulation.setEmulatedMedia", features=[
                {"name": "prefers-color-scheme", "value": scheme}])
            self.open()
            shown = self.browser.script(COLOURS)
            for one, other, least in (("queen", "light", 3), ("queen", "dark", 3),
                                      ("text", "background", 4.5),
                                      ("terminalText", "terminal", 4.5)):
                with self.subTest(scheme=scheme, pair=(one, other)):
                    ratio = contrast(shown[one], shown[other])
                    self.assertGreaterEqual(ratio, least, f"{shown[one]} on {shown[other]}")

    def test_fits_a_phone_without_scrolling_sideways_in_the_light_and_the_dark_scheme(self):
        self.browser.devtools("Emulation.setDeviceMetricsOverride", width=375, height=812,
                              deviceScaleFactor=2, mobile=True)
        brightness = {}
        for scheme in ("light", "dark"):
            with self.subTest(scheme):
                self.browser.devtools("Emulation.setEmulatedMedia", features=[
                    {"name": "prefers-color-scheme", "value": scheme}])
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
        self.browser.command("POST", "/window/rect", {"width": 1280, "height": 800})
        for scheme in ("light", "dark"):
            self.browser.devtools("Emulation.setEmulatedMedia", features=[
                {"name": "prefers-color-scheme", "value": scheme}])
            self.open()
            self.browser.type("q")
            self.wait_for("the end", lambda page: page["status"])
            shown = self.browser.script(BACKGROUND)
            self.assertGreaterEqual(shown["board"]["left"], shown["terminal"]["right"])
            self.browser.screenshot(f"desktop-{scheme}.png")


def main():
    global PAGE, FIXTURE, SCREENSHOTS, VERSION
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", type=Path, required=True)
    parser.add_argument("--fixture", type=Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--screenshots", type=Path)
    parser.add_argument("--group", help="run only the cases of this class")
    options = parser.parse_args()
    PAGE, FIXTURE, SCREENSHOTS, VERSION = (options.page, options.fixture, options.screenshots,
                                           options.version)
    return run_cases(sys.modules[__name__], options.group)


if __name__ == "__main__":
    sys.exit(main())
