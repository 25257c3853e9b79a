#!/usr/bin/env python3
"""Checks that a shipped program is hardened as CMakeLists.txt says
(eight_queens_hardening): what the program shows of it, read with the
target's own objdump and readelf (the canary that main checks, x86's mark
where a jump may land, RELRO, and a Windows program's header), and what
only its build shows, read from its compile and link lines.

    hardening_test.py --build DIR --source DIR --objdump OBJDUMP
                      --readelf READELF PROGRAM

The build DIR is the program's Ninja build, with its compile_commands.json.
A static program without PIE has no dynamic section to mark BIND_NOW in;
Debian 12's toolchain writes no CET note into a static x86 program, whose C
library was not built for it; and the program makes no call that
_FORTIFY_SOURCE rewrites. So those three are read from the lines that built
it: the macros its compiler defines with exactly those flags, and the
linker's options.
"""

import argparse
import json
import re
import shlex
import subprocess
import sys
import unittest
from pathlib import Path

from console_test import run_cases

OPTIONS = None  # set in main()

# By the program's format: the symbol of its main, and the routine its
# canary check calls when the canary has changed (MinGW's 32-bit C symbols
# begin with an underscore).
FORMATS = {
    "ELF": ("main", "__stack_chk_fail"),
    "PE": ("_main", "___stack_chk_fail"),
}
# The instruction that begins every place an indirect jump may land (CET),
# by the machine that readelf names, on the machines that have one.
END_BRANCH = {"X86-64": "endbr64", "80386": "endbr32"}
# What the compiler defines with the program's flags, at least: a canary in
# each function with an array or an address taken, and the C library's
# checked calls (a distribution may ask for level 3), which check only where
# the compiler optimises.
MACROS = {"__SSP_STRONG__": 3, "_FORTIFY_SOURCE": 2, "__OPTIMIZE__": 1}
CET_MACROS = {"__CET__": 3}  # branch and return protection, on x86 Linux
# Flags that leave no macro: the probes of a large frame, and format strings.
COMPILE_FLAGS = ["-fstack-clash-protection", "-Werror=format-security"]
# The linker's options for a Linux program: RELRO and BIND_NOW.
LINK_OPTIONS = [("-z", "relro"), ("-z", "now")]


def run(*command, cwd=None):
    return subprocess.run(command, capture_output=True, text=True, check=True, timeout=120,
                          cwd=cwd).stdout


def linker_words(flags):
    """The words a compiler driver's flags hand the linker."""
    words, given = [], iter(flags)
    for flag in given:
        if flag.startswith("-Wl,"):
            words += flag[len("-Wl,"):].split(",")
        elif flag == "-Xlinker":
            words.append(next(given, ""))
        elif flag == "-z":
            words += [flag, next(given, "")]
    return words


class Hardening(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = Path(OPTIONS.program)
        with cls.program.open("rb") as program:
            magic = program.read(4)
        cls.elf = magic == b"\x7fELF"
        if not cls.elf and not magic.startswith(b"MZ"):
            raise AssertionError(f"{cls.program} is neither an ELF nor a Windows program")
        cls.main, cls.stack_check = FORMATS["ELF" if cls.elf else "PE"]
        cls.machine = ""
        if cls.elf:
            header = run(OPTIONS.readelf, "-hW", cls.program)
            cls.machine = re.search(r"^\s*Machine:.*\s(\S+)$", header, re.M).group(1)
        cls.end_branch = END_BRANCH.get(cls.machine)
        cls.main_code = run(OPTIONS.objdump, "-d", "--no-show-raw-insn",
                            f"--disassemble={cls.main}", cls.program)

    def test_main_checks_its_canary_before_it_returns(self):
        self.assertTrue(re.search(rf"<{self.stack_check}(\+0x[0-9a-f]+)?>", self.main_code),
                        f"{self.main} calls no {self.stack_check}: it has no canary")

    def test_main_begins_with_the_mark_of_a_place_a_jump_may_land_on_x86_linux(self):
        if not self.end_branch:
            self.skipTest(f"no CET for {self.machine or 'Windows'}")
        instructions = re.findall(r"^\s*[0-9a-f]+:\s+(\S+)", self.main_code, re.M)
        self.assertEqual(instructions[:1], [self.end_branch])

    def test_a_linux_program_has_its_relocated_data_read_only_and_binds_at_start(self):
        if not self.elf:
            self.skipTest("a Windows program has no RELRO")
        headers = run(OPTIONS.readelf, "-lW", self.program)
        self.assertTrue(re.search(r"^\s*GNU_RELRO\s", headers, re.M), "no GNU_RELRO header")
        if re.search(r"^\s*DYNAMIC\s", headers, re.M):
            self.assertTrue(re.search(r"\bBIND_NOW\b", run(OPTIONS.readelf, "-dW", self.program)),
                            "a dynamic section without BIND_NOW")
        words = linker_words(shlex.split(self.link_line()))
        pairs = set(zip(words, words[1:]))
        for option in LINK_OPTIONS:
            self.assertIn(option, pairs, f"the link does not ask for {' '.join(option)}")

    def test_a_windows_program_runs_without_executable_data_at_a_random_address(self):
        if self.elf:
            self.skipTest("only a Windows program says so in its header")
        headers = run(OPTIONS.objdump, "-p", self.program)
        flags = re.search(r"^DllCharacteristics\s+\S+\n((?:\t+\S+\n)*)", headers, re.M)
        self.assertTrue(flags, "no DllCharacteristics in the header")
        self.assertLessEqual({"NX_COMPAT", "DYNAMIC_BASE"}, set(flags.group(1).split()))
        # A random address needs the relocations, which a linker may strip.
        self.assertNotIn("relocations stripped", headers)
        relocations = re.search(r"^Entry 5 [0-9a-f]+ ([0-9a-f]+) Base Relocation", headers, re.M)
        self.assertTrue(relocations and int(relocations.group(1), 16),
                        "no base relocations")

    def test_every_source_of_the_program_compiles_with_the_hardening(self):
        expected = dict(MACROS, **(CET_MACROS if self.elf and self.end_branch else {}))
        sources = self.compile_commands()
        self.assertEqual(sorted(Path(entry["file"]).name for entry in sources),
                         ["board_search.cpp", "main.cpp"])
        for entry in sources:
            with self.subTest(Path(entry["file"]).name):
                flags = shlex.split(entry["command"])
                for flag in COMPILE_FLAGS:
                    self.assertIn(flag, flags)
                defined = self.macros(flags, entry["directory"])
                for name, least in expected.items():
                    self.assertGreaterEqual(int(defined.get(name) or 0), least, name)

    def compile_commands(self):
        """The compile commands of the program's own sources."""
        commands = json.loads((Path(OPTIONS.build) / "compile_commands.json").read_text())
        source = Path(OPTIONS.source).resolve() / "src"
        return [entry for entry in commands
                if Path(entry["file"]).resolve().is_relative_to(source)
                and entry["file"].endswith(".cpp")]

    @staticmethod
    def macros(flags, directory):
        """The macros the compile defines: the same command, preprocessing alone."""
        preprocess, given = [], iter(flags)
        for flag in given:
            if flag == "-o":
                next(given)
            elif flag != "-c":
                preprocess.append(flag)
        listing = run(*preprocess, "-E", "-dM", cwd=directory)
        return dict(re.findall(r"^#define (\w+) ?(.*)$", listing, re.M))

    def link_line(self):
        """The flags of the program's link, from build.ninja."""
        ninja = (Path(OPTIONS.build) / "build.ninja").read_text()
        edge = re.search(rf"^build {re.escape(self.program.name)}: .*\n((?:  .*\n)*)", ninja, re.M)
        self.assertTrue(edge, f"build.ninja does not link {self.program.name}")
        fields = dict(re.findall(r"^  (\w+) = (.*)$", edge.group(1), re.M))
        return f"{fields.get('FLAGS', '')} {fields.get('LINK_FLAGS', '')}"


def main():
    global OPTIONS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the program's build folder")
    parser.add_argument("--source", required=True, help="the source folder")
    parser.add_argument("--objdump", required=True, help="the target's objdump")
    parser.add_argument("--readelf", required=True, help="the target's readelf")
    parser.add_argument("program", help="the built program")
    OPTIONS = parser.parse_args()
    return run_cases(sys.modules[__name__], None)


if __name__ == "__main__":
    sys.exit(main())
