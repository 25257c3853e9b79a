#!/usr/bin/env python3
"""Tests of the program as it is installed and packaged.

    package_test.py --build DIR [--line-end lf|crlf] [--group CLASS] -- [EMULATOR...]

DIR is a configured and built tree. Install puts it under a new prefix with
`cmake --install`; Archive makes its archive with `cpack`. Each then lists what
landed and runs the program found there, through EMULATOR if one is given (for
the Windows build, `wine`). CRLF as the line end marks the Windows build.
"""

import argparse
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
from pathlib import Path

from console_test import (
    TIMEOUT,
    add_target_arguments,
    parse_target_arguments,
    printout,
    require_tool,
    run_cases,
)

BUILD = Path()
CMAKE = "cmake"
CPACK = "cpack"
EMULATOR = []
LINE_END = b"\n"
WINDOWS = False


def installed_files():
    if WINDOWS:
        return {"eight-queens.exe", "README.md"}
    return {"bin/eight-queens", "share/man/man1/eight-queens.1", "share/doc/eight-queens/README.md"}


def program_in(folder):
    return folder / ("eight-queens.exe" if WINDOWS else "bin/eight-queens")


def files_below(folder):
    return {path.relative_to(folder).as_posix() for path in folder.rglob("*") if path.is_file()}


def run_checked(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT * 4)
    if result.returncode != 0:
        raise AssertionError(f"{command} failed:\n{result.stdout}{result.stderr}")


class Checks(unittest.TestCase):
    @classmethod
    def make_folder(cls):
        folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(folder.cleanup)
        return Path(folder.name)

    def assert_runs(self, program):
        result = subprocess.run(
            [*EMULATOR, str(program)],
            stdin=subprocess.DEVNULL,
            capture_output=True,
            timeout=TIMEOUT,
        )
        self.assertEqual(result.stdout, printout(LINE_END))
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 0)


class Install(Checks):
    @classmethod
    def setUpClass(cls):
        cls.prefix = cls.make_folder()
        run_checked([CMAKE, "--install", str(BUILD), "--prefix", str(cls.prefix)])

    def test_installs_the_program_its_manual_and_readme_under_the_prefix(self):
        self.assertEqual(files_below(self.prefix), installed_files())
        self.assert_runs(program_in(self.prefix))

    def test_manual_page_renders_without_a_warning(self):
        if WINDOWS:
            self.skipTest("the Windows build installs no manual page")
        groff = require_tool(self, "groff")
        page = self.prefix / "share/man/man1/eight-queens.1"
        result = subprocess.run(
            [groff, "-man", "-ww", "-z", str(page)], capture_output=True, text=True, timeout=TIMEOUT
        )
        self.assertEqual(result.stderr, "")
        self.assertEqual(result.returncode, 0)


class Archive(Checks):
    def test_archive_holds_the_installed_files_and_a_program_that_runs(self):
        folder = self.make_folder()
        run_checked([CPACK, "--config", str(BUILD / "CPackConfig.cmake"), "-B", str(folder)])
        archives = sorted(folder.glob("*.zip" if WINDOWS else "*.tar.gz"))
        self.assertEqual(len(archives), 1, list(folder.iterdir()))
        archive = archives[0]
        top = archive.name.removesuffix(".zip").removesuffix(".tar.gz")

        if WINDOWS:
            with zipfile.ZipFile(archive) as contents:
                names = [name for name in contents.namelist() if not name.endswith("/")]
                contents.extractall(folder / "unpacked")
        else:
            with tarfile.open(archive) as contents:
                names = [member.name for member in contents.getmembers() if member.isfile()]
                # The "data" filter, where this Python has it, refuses
                # anything that would land outside the folder.
                safe = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
                contents.extractall(folder / "unpacked", **safe)
        self.assertEqual(sorted(names), sorted(f"{top}/{name}" for name in installed_files()))
        self.assert_runs(program_in(folder / "unpacked" / top))


def main():
    global BUILD, CMAKE, CPACK, EMULATOR, LINE_END, WINDOWS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--cpack", default="cpack")
    add_target_arguments(parser, "emulator", "what runs the target's programs, if anything")
    options, EMULATOR, LINE_END = parse_target_arguments(parser, "emulator")
    BUILD, CMAKE, CPACK = options.build, options.cmake, options.cpack
    WINDOWS = LINE_END == b"\r\n"

    return run_cases(sys.modules[__name__], options.group)


if __name__ == "__main__":
    sys.exit(main())
