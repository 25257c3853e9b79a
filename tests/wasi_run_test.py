#!/usr/bin/env python3
"""Tests of the WASI runner, the emulator that runs the WebAssembly build's
programs, where the console suite cannot see it: a program that crashes.

    wasi_run_test.py -- RUNNER... TRAPPING_MODULE

A trap must end the run with status 134, as an aborted native program's,
after one line on standard error, so that a crash is never taken for a
failed write (status 1) or for success.
"""

import subprocess
import sys
import unittest

from console_test import TIMEOUT, run_cases

COMMAND = []


class Trap(unittest.TestCase):
    def test_a_trap_ends_the_run_with_status_134_and_one_line(self):
        result = subprocess.run(COMMAND, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=TIMEOUT)
        self.assertEqual(result.returncode, 134, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)
        self.assertIn(b"crashed", result.stderr)


if __name__ == "__main__":
    COMMAND = sys.argv[2:] if sys.argv[1:2] == ["--"] else sys.argv[1:]
    sys.exit(run_cases(sys.modules[__name__], None))
