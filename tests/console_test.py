#!/usr/bin/env python3
"""Black-box tests of the eight-queens program, run as a user runs it.

    console_test.py [--line-end lf|crlf] [--group CLASS] -- PROGRAM [ARG...]

PROGRAM and its ARGs start the program: the built binary itself, or for the
Windows build something like `wine eight-queens.exe`. The line end is the
target's: CRLF marks the Windows build, whose writes are traced by Wine
itself, and which skips the case that needs a Linux terminal's end of input.

Exits 0 when every case passed, 77 when every case was skipped, 1 otherwise.
"""

import argparse
import errno
import os
import re
import selectors
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from concurrent.futures import ThreadPoolExecutor

COMMAND = []  # set in main()
LINE_END = b"\n"
WINDOWS = False

COLUMNS = (0, 4, 7, 5, 2, 6, 1, 3)
WHITESPACE = bytes([9, 10, 11, 12, 13, 32])
OTHER_BYTES = [b for b in range(256) if b not in WHITESPACE]

TIMEOUT = 30.0  # s, the bound on every wait; a cold Wine start takes seconds
SETTLE = 0.5  # s, how long the program must stay alive to count as waiting

IN_CI = os.environ.get("CI") == "true"


def printout(line_end):
    return b"".join(b"%d" % column + line_end for column in COLUMNS)


def expected_output():
    return printout(LINE_END)


def read_until(fd, done, timeout=TIMEOUT):
    """Reads fd until done(data) holds, the stream ends, or timeout passes."""
    data = b""
    deadline = time.monotonic() + timeout
    with selectors.DefaultSelector() as selector:
        selector.register(fd, selectors.EVENT_READ)
        while not done(data):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not selector.select(remaining):
                break
            try:
                chunk = os.read(fd, 4096)
            except OSError as error:  # a pseudo-terminal whose other side has closed
                if error.errno != errno.EIO:
                    raise
                chunk = b""
            if not chunk:
                break
            data += chunk
    return data


def require(test, found, missing, needed=IN_CI):
    """Returns what was found; without it, fails the case where it is needed
    (under CI), and skips it elsewhere, saying what is missing."""
    if found:
        return found
    if needed:
        test.fail(f"{missing}, and is needed here")
    test.skipTest(missing)


def require_tool(test, name, needed=IN_CI):
    return require(test, shutil.which(name), f"{name} is not installed", needed)


# What only Linux has, such as strace, is needed under CI on Linux alone: on
# other systems the case that wants it skips.
NEEDED_ON_LINUX = IN_CI and sys.platform.startswith("linux")


class Program:
    """The program started with the wiring a case needs, killed if left running."""

    def __init__(self, test, args=(), prefix=(), **wiring):
        wiring.setdefault("stdin", subprocess.PIPE)
        wiring.setdefault("stdout", subprocess.PIPE)
        wiring.setdefault("stderr", subprocess.PIPE)
        self.test = test
        self.process = subprocess.Popen([*prefix, *COMMAND, *args], **wiring)
        test.addCleanup(self.stop)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream:
                stream.close()

    def send(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def close_input(self):
        self.process.stdin.close()

    def still_waiting(self):
        time.sleep(SETTLE)
        return self.process.poll() is None

    def read_output(self, size):
        return read_until(self.process.stdout.fileno(), lambda data: len(data) >= size)

    def read_error_line(self):
        return read_until(self.process.stderr.fileno(), lambda data: b"\n" in data)

    def status(self):
        try:
            return self.process.wait(timeout=TIMEOUT)
        except subprocess.TimeoutExpired:
            self.test.fail(f"still running after {TIMEOUT} s")


class PlainRun(unittest.TestCase):
    def test_prints_the_eight_columns_and_nothing_else_whatever_the_arguments(self):
        for args in ([], ["--help"], ["-n", "12"], [""]):
            with self.subTest(args=args):
                result = subprocess.run(
                    [*COMMAND, *args],
                    stdin=subprocess.DEVNULL,
                    capture_output=True,
                    timeout=TIMEOUT,
                )
                self.assertEqual(result.stdout, expected_output())
                self.assertEqual(result.stderr, b"")
                self.assertEqual(result.returncode, 0)


class Waiting(unittest.TestCase):
    def test_prints_every_line_before_reading_and_waits_until_input_ends(self):
        program = Program(self)
        self.assertEqual(program.read_output(len(expected_output())), expected_output())
        self.assertTrue(program.still_waiting(), "exited before any input")
        program.close_input()
        self.assertEqual(program.status(), 0)

    def test_keeps_waiting_through_whitespace_until_another_character(self):
        program = Program(self)
        program.send(WHITESPACE)
        self.assertTrue(program.still_waiting(), "exited on whitespace alone")
        program.send(b"x")
        self.assertEqual(program.status(), 0)

    def test_every_byte_other_than_whitespace_ends_the_wait(self):
        # Sent together with whitespace in one write: a text-mode runtime may
        # hold back a carriage return that ends one write until the next byte.
        def run(byte):
            program = Program(self)
            program.send(WHITESPACE + bytes([byte]))
            status = program.status()  # with input still open
            return status, program.read_output(len(expected_output()))

        with ThreadPoolExecutor(max_workers=8) as pool:
            outcomes = list(pool.map(run, OTHER_BYTES))
        for byte, (status, output) in zip(OTHER_BYTES, outcomes):
            with self.subTest(byte=byte):
                self.assertEqual(status, 0)
                self.assertEqual(output, expected_output())

    def test_blank_lines_then_text_end_the_wait(self):
        program = Program(self)
        program.send(b"\n\n \t \n\n   first line of text\nsecond\n")
        self.assertEqual(program.status(), 0)


# Wine's relay trace leads each line with the calling thread's id, as in
# 0024:Call KERNEL32.WriteFile(0000000c,0076ecc0,00000003,0076ecbc,00000000)
# Processes write it into one stream, and a line too long for Wine's buffer
# goes out in parts, between which another thread's line can land: so a call
# is known by the id right before it, wherever it starts.
WINE_CALL = re.compile(r"([0-9a-f]{4}):(?:Call|Ret) ")
WINE_WRITE = re.compile(
    r"([0-9a-f]{4}):Call KERNEL32\.WriteFile\((?P<handle>[0-9a-f]+),[0-9a-f]+,(?P<size>[0-9a-f]+),"
)


class OneWritePerLine(unittest.TestCase):
    """Standard output is a pipe, as a program reading the lines would see it."""

    def test_writes_each_line_to_standard_output_in_one_call(self):
        if WINDOWS:
            writes = self.windows_writes()
            self.assertEqual(len({handle for handle, _ in writes}), 1, writes)
            self.assertEqual([size for _, size in writes], [3] * len(COLUMNS))
        else:
            self.assertEqual(self.linux_writes(), [b"%d\n" % column for column in COLUMNS])

    def windows_writes(self):
        """The handle and size of each WriteFile call the program made, from
        Wine's relay trace. Wine's own helper processes trace into the same
        stream under other threads: the program's is the one whose calls name
        the program."""
        name = os.path.basename(COMMAND[-1])
        env = dict(os.environ, WINEDEBUG="+relay")
        with tempfile.TemporaryDirectory() as folder:
            trace = os.path.join(folder, "trace")
            # Appending, so that no process writes over another's lines.
            with open(trace, "ab") as stderr:
                result = subprocess.run(
                    COMMAND, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=stderr,
                    timeout=TIMEOUT, env=env,
                )
            self.assertEqual(result.returncode, 0)
            self.assertEqual(result.stdout, expected_output())
            with open(trace, encoding="latin-1") as file:
                lines = list(file)
        callers = (WINE_CALL.findall(line[: line.index(name)]) for line in lines if name in line)
        threads = {ids[-1] for ids in callers if ids}
        self.assertEqual(len(threads), 1, f"the threads whose calls name {name}: {threads}")
        calls = (found.groups() for line in lines for found in WINE_WRITE.finditer(line))
        return [(handle, int(size, 16)) for thread, handle, size in calls if thread in threads]

    def linux_writes(self):
        """The bytes that each system call delivered to standard output, in
        order, whichever thread made it: a writev's buffers joined, calls
        that delivered nothing left out (a runtime such as Node.js's, which
        runs the WebAssembly build, writes each line with writev and adds
        empty writes)."""
        strace = require_tool(self, "strace", NEEDED_ON_LINUX)
        env = dict(os.environ)
        # LeakSanitizer refuses to run under a tracer; leaks are checked elsewhere.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        with tempfile.TemporaryDirectory() as folder:
            trace = os.path.join(folder, "trace")
            # Each thread traced into a file of its own, each call on a line
            # of its own with its time, its strings in hexadecimal.
            result = subprocess.run(
                [strace, "-qq", "-ff", "-ttt", "-xx", "-s", "4096", "-e", "trace=write,writev",
                 "-e", "signal=none", "-o", trace, "--", *COMMAND],
                stdin=subprocess.DEVNULL,
                capture_output=True,
                timeout=TIMEOUT,
                env=env,
            )
            calls = []
            for name in os.listdir(folder):
                with open(os.path.join(folder, name)) as file:
                    calls += [found.groups() for found in map(STRACE_WRITE.match, file) if found]
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, expected_output())
        delivered = []
        for _, buffers, count in sorted(calls, key=lambda call: float(call[0])):
            data = b"".join(bytes.fromhex(text.replace("\\x", "")) for text in
                            re.findall(r'"((?:\\x[0-9a-f]{2})*)"', buffers))
            if int(count) > 0:
                delivered.append(data[: int(count)])
        return delivered


# A write to standard output as strace -ttt -xx prints it: its time, its
# buffers and the number of bytes delivered, as in
# 1766404800.123456 writev(1, [{iov_base="\x30", iov_len=1}, ...], 2) = 2
STRACE_WRITE = re.compile(r"^(\d+\.\d+) writev?\(1, (.*)\) = (\d+)$")


ENTER = b"\r"  # what the key sends; a Linux terminal turns it into a newline
ESCAPE_SEQUENCE = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]")


def as_shown_by_wine(screen):
    """What Wine's console showed, without the escape sequences it draws with
    and with each of its line ends (CR CR LF) as a newline."""
    return re.sub(rb"\r*\n", b"\n", ESCAPE_SEQUENCE.sub(b"", screen))


class Terminal(unittest.TestCase):
    """The program run on a pseudo-terminal, as from a terminal window. Wine
    gives the Windows build a Windows console there."""

    def setUp(self):
        import pty  # POSIX only

        self.terminal, user_side = pty.openpty()
        self.addCleanup(os.close, self.terminal)
        self.program = Program(
            self, stdin=user_side, stdout=user_side, stderr=user_side, start_new_session=True
        )
        os.close(user_side)
        if WINDOWS:
            expected, shown_as = printout(b"\n"), as_shown_by_wine
        else:
            # The terminal turns each newline into a carriage return and line feed.
            expected, shown_as = printout(b"\r\n"), lambda screen: screen
        screen = read_until(self.terminal, lambda data: expected in shown_as(data))
        # Whatever comes before the program waits, such as a prompt. Wine's
        # console also drops a key typed before it is ready to read.
        screen += read_until(self.terminal, lambda data: False, timeout=SETTLE)
        self.assertEqual(shown_as(screen), expected, screen)

    def type(self, keys):
        os.write(self.terminal, keys)

    def test_waits_through_empty_and_blank_lines_until_a_line_with_a_letter(self):
        for line in (b"", b"    ", b"\t \t"):
            self.type(line + ENTER)
            self.assertTrue(self.program.still_waiting(), f"exited after {line + ENTER!r}")
        self.type(b"  q" + ENTER)
        self.assertEqual(self.program.status(), 0)

    def test_ctrl_d_at_the_start_of_a_line_ends_the_wait(self):
        if WINDOWS:
            self.skipTest(
                "Wine's console turns neither Ctrl+D nor Ctrl+Z then Enter into the end of input"
            )
        self.type(b" " + ENTER)
        self.assertTrue(self.program.still_waiting())
        self.type(b"\x04")
        self.assertEqual(self.program.status(), 0)


def closed_output():
    def close_standard_output():
        os.close(1)

    return {"preexec_fn": close_standard_output}, errno.EBADF


FULL_DEVICE = "/dev/full"  # Linux's: every write to it fails, the disk being full


def full_device():
    return {"stdout": open(FULL_DEVICE, "wb")}, errno.ENOSPC


def pipe_without_reader():
    reader, writer = os.pipe()
    os.close(reader)
    return {"stdout": os.fdopen(writer, "wb")}, errno.EPIPE


class WriteErrors(unittest.TestCase):
    def test_a_failed_write_is_reported_after_the_wait_ends_with_status_1(self):
        for make_output in (full_device, closed_output, pipe_without_reader):
            with self.subTest(output=make_output.__name__):
                if make_output is full_device:
                    require(self, os.path.exists(FULL_DEVICE), f"{FULL_DEVICE} is missing",
                            NEEDED_ON_LINUX)
                wiring, error = make_output()
                program = Program(self, **wiring)
                if "stdout" in wiring:
                    wiring["stdout"].close()  # the program holds its own copy

                line = program.read_error_line()
                if WINDOWS:  # the C runtime's reasons differ from the host's
                    self.assertTrue(line.startswith(b"eight-queens: write error"), line)
                else:
                    reason = os.strerror(error).encode()
                    self.assertEqual(line, b"eight-queens: write error: " + reason + b"\n")
                self.assertTrue(program.still_waiting(), "did not wait for input")

                program.close_input()
                self.assertEqual(program.status(), 1)
                self.assertEqual(program.process.stderr.read(), b"", "more than one line")


def run_cases(module, group):
    """Runs the cases of module, or of its class named group; returns the exit
    status: 0 when all passed, 77 (skipped, to CTest) when all were skipped."""
    loader = unittest.TestLoader()
    if group:
        suite = loader.loadTestsFromTestCase(getattr(module, group))
    else:
        suite = loader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    # A module or class that skips whole (in setUpModule or setUpClass) runs
    # none of its cases, which its one skip stands for.
    skipped_cases = [case for case, _ in result.skipped if isinstance(case, unittest.TestCase)]
    if result.skipped and len(skipped_cases) == result.testsRun:
        return 77
    return 0


def run_groups(module):
    """The command line of a suite whose only option is the one class to run:
    runs the cases of module and returns the exit status."""
    parser = argparse.ArgumentParser(description=module.__doc__.splitlines()[0])
    parser.add_argument("--group", help="run only the cases of this class")
    return run_cases(module, parser.parse_args().group)


def add_target_arguments(parser, trailing, trailing_help):
    """The options every suite takes: the target's line end, the one class to
    run, and the words after --."""
    parser.add_argument("--line-end", choices=("lf", "crlf"), default="lf")
    parser.add_argument("--group", help="run only the cases of this class")
    parser.add_argument(trailing, nargs=argparse.REMAINDER, help=trailing_help)


def parse_target_arguments(parser, trailing):
    """Returns the options, the words after --, and the target's line end."""
    options = parser.parse_args()
    words = getattr(options, trailing)
    words = words[1:] if words[:1] == ["--"] else words
    return options, words, b"\r\n" if options.line_end == "crlf" else b"\n"


def main():
    global COMMAND, LINE_END, WINDOWS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_target_arguments(parser, "command", "the program and its arguments")
    options, COMMAND, LINE_END = parse_target_arguments(parser, "command")
    if not COMMAND:
        parser.error("the program to test goes after --")
    WINDOWS = LINE_END == b"\r\n"

    return run_cases(sys.modules[__name__], options.group)


if __name__ == "__main__":
    sys.exit(main())
