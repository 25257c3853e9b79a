#!/usr/bin/env python3
"""Tests that the Linux target table, cmake/linux-targets.txt, is whole and
that its one reader, cmake/linux-targets.cmake, refuses a bad row; that
configure hands its rows on; and that what is written elsewhere about the
targets follows it: a cross build's presets for each row, and every row
where a document lists the targets. A document that differs is shown by
the lines that differ alone.

    targets_test.py [--cmake CMAKE] [--build BUILD] [--group CLASS]

BUILD, a native build folder, is where configure wrote its facts and the
rows (the Build cases skip without it).
"""

import argparse
import dataclasses
import difflib
import json
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from console_test import require_tool, run_cases

SOURCE = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(SOURCE / "packaging"))
import names  # noqa: E402  (the artifacts' file names)
import targets  # noqa: E402  (the packing program's view of the table's reader)

NATIVE = "amd64"  # the machine the release is built on, whose preset is `package`
TABLE = SOURCE / "cmake/linux-targets.txt"
READER = SOURCE / targets.READER
CMAKE = "cmake"  # as --cmake names it
BUILD = None  # as --build names it


def presets():
    """Every preset of CMakePresets.json and the files it includes, by kind."""
    found, files = {}, [SOURCE / "CMakePresets.json"]
    while files:
        path = files.pop()
        data = json.loads(path.read_text())
        files += [path.parent / name for name in data.get("include", [])]
        for kind, entries in data.items():
            if kind.endswith("Presets") and isinstance(entries, list):
                found.setdefault(kind, {}).update({entry["name"]: entry for entry in entries})
    return found


def workflow(row):
    return "package" if row.debian == NATIVE else f"package-linux-{row.debian}"


def artifacts(row):
    """The files the row's workflow packs, as the documents name them: the
    .tar.gz, the .deb and, where rpm names the machine, the .rpm."""
    made = {artifact.kind: artifact.name for artifact in names.linux_artifacts("VERSION", row)}
    return [made["tar.gz"], made["deb"], *([made["rpm"]] if "rpm" in made else [])]


def table_lines(text, header):
    """The body of the Markdown table whose header line starts with header."""
    lines = text.splitlines()
    start = next(number for number, line in enumerate(lines) if line.startswith(header))
    body = []
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        body.append(line)
    return body


def cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


class Checks(unittest.TestCase):
    def setUp(self):
        self.rows = targets.read(SOURCE, CMAKE)
        self.cross = [row for row in self.rows if row.debian != NATIVE]

    def assert_lines(self, expected, found, document):
        """Fails where found is not expected, showing the lines that differ;
        the document's other checks go on."""
        with self.subTest(document):
            if found != expected:
                self.fail(f"{document} does not follow {TABLE.relative_to(SOURCE)}:\n" + "\n".join(
                    difflib.unified_diff(expected, found, "as the table has it", document,
                                         n=0, lineterm="")))


class Table(Checks):
    def test_each_cross_row_has_its_presets_and_each_linux_preset_a_row(self):
        found = presets()
        configure = found["configurePresets"]
        linux = {name for name in configure if name.startswith("linux-")}
        self.assertEqual(linux, {f"linux-{row.debian}" for row in self.cross})
        for row in self.cross:
            with self.subTest(row.debian):
                name = f"linux-{row.debian}"
                self.assertTrue(configure[name]["toolchainFile"].endswith(
                    "/cmake/toolchains/linux.cmake"))
                self.assertEqual(configure[name]["cacheVariables"],
                                 {"EIGHT_QUEENS_LINUX_TARGET": row.debian})
                for kind in ("buildPresets", "testPresets", "packagePresets"):
                    self.assertIn(name, found[kind], kind)
                steps = found["workflowPresets"][f"package-{name}"]["steps"]
                self.assertEqual([(s["type"], s["name"]) for s in steps],
                                 [(kind, name) for kind in ("configure", "build", "test",
                                                            "package")])
                self.assertTrue(row.qemu and row.cpu, "a cross build runs its tests under qemu")

    def test_the_readme_names_each_machine_and_its_files_as_the_table_does(self):
        """Each Linux row of the install table, in the table's order: the
        row's description and its .deb, .rpm and .tar.gz."""
        expected = []
        for row in self.rows:
            tar_gz, deb, *rpm = artifacts(row)
            files = ", ".join(f"`{name}`" for name in (deb, *rpm, tar_gz))
            expected.append(f"| {row.description} | {files} |")
        found = [line for line in table_lines((SOURCE / "README.md").read_text(), "| machine |")
                 if not re.search(r"-(win32|wasm32-wasi)\.", line)]
        self.assert_lines(expected, found, "README.md's install table")

    def test_the_release_page_lists_every_workflow_and_artifact_of_every_row(self):
        text = (SOURCE / "docs/releasing.md").read_text()
        expected = [f"cmake --workflow --preset {workflow(row)}" for row in self.rows]
        found = [line for line in text.splitlines()
                 if re.fullmatch(r"cmake --workflow --preset package(-linux-.*)?", line)]
        self.assert_lines(expected, found, "docs/releasing.md's workflows")
        expected = [f"`{workflow(row)}` `{name}`" for row in self.rows for name in artifacts(row)]
        found, current = [], ""
        for line in table_lines(text, "| workflow "):
            place, name, _ = cells(line)
            current = place or current
            if re.fullmatch(r"`package(-linux-.*)?`", current):
                found.append(f"{current} {name}")
        self.assert_lines(expected, found, "docs/releasing.md's artifacts")
        counts = re.search(r"publishes (\d+) `\.tar\.gz` \([^)]*\), (\d+) `\.deb`, (\d+) `\.rpm`",
                           " ".join(text.split()))
        self.assertIsNotNone(counts, "docs/releasing.md no longer counts the artifacts")
        self.assertEqual(tuple(map(int, counts.groups())),
                         (len(self.rows) + 1, len(self.rows),
                          len([row for row in self.rows if row.rpm])),
                         "docs/releasing.md's count of .tar.gz (with the WebAssembly one), "
                         ".deb and .rpm")

    def test_the_developers_page_names_every_cross_preset_and_its_emulator(self):
        text = (SOURCE / "docs/developing.md").read_text()
        expected = [f"`linux-{row.debian}`" for row in self.cross]
        found = [cells(line)[0] for line in text.splitlines() if line.startswith("| `linux-")]
        self.assert_lines(expected, found, "docs/developing.md's presets")
        needed = sorted({row.qemu for row in self.cross})
        named = set(re.findall(r"`(qemu-[a-z0-9_]+)`", text))
        self.assert_lines(needed, [qemu for qemu in needed if qemu in named],
                          "docs/developing.md's emulators")


class Build(Checks):
    def setUp(self):
        if BUILD is None:
            self.skipTest("no build folder given (--build)")
        super().setUp()

    def test_configure_wrote_every_row_and_its_own_into_the_build(self):
        """The rows as the reader gives them, and the build's own row in the
        facts, that of the machine dpkg names."""
        written = json.loads((BUILD / "linux-targets.json").read_text())
        self.assertEqual(written, [dataclasses.asdict(row) for row in self.rows])
        facts = json.loads((BUILD / "packing-facts.json").read_text())
        if facts["system"] != "Linux":
            self.assertIsNone(facts["target"])
            return
        require_tool(self, "dpkg")
        machine = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                                 text=True, timeout=30, check=True).stdout.strip()
        row = next((row for row in self.rows if row.debian == machine), None)
        if row is None:
            self.skipTest(f"the table has no row for {machine}, this machine")
        self.assertEqual(facts["target"], dataclasses.asdict(row))

    def test_an_edit_of_the_table_configures_the_build_again(self):
        ninja = BUILD / "build.ninja"
        if not ninja.exists():
            self.skipTest(f"{BUILD} is no Ninja build")
        rule = next(line for line in ninja.read_text().splitlines()
                    if line.startswith("build build.ninja: RERUN_CMAKE"))
        self.assertIn(f" {TABLE} ", f"{rule} ")


class Refusals(unittest.TestCase):
    """A throwaway copy of the table, with one fault, read by the reader as a
    script, as configure reads the table: it stops with one message that
    names the row (its line and Debian name) and the column."""

    def read_copy(self, edit):
        folder = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, folder)
        lines = TABLE.read_text().splitlines()
        edit(lines)
        copy = folder / "linux-targets.txt"
        copy.write_text("\n".join(lines) + "\n")
        result = subprocess.run([CMAKE, f"-DTABLE={copy}", "-P", str(READER)],
                                capture_output=True, text=True, timeout=60)
        return copy, lines, result

    def test_a_bad_row_is_refused_naming_its_line_its_name_and_the_column(self):
        def row_of(lines, name):
            return next(number for number, line in enumerate(lines)
                        if line.split()[:1] == [name])

        def change(name, old, new):
            """An edit of the row name, and the row's name after it."""
            def edit(lines):
                number = row_of(lines, name)
                self.assertIn(old, lines[number])
                lines[number] = lines[number].replace(old, new, 1)
                return number
            return edit

        def cut(name, before):
            """The row name ended where before starts."""
            def edit(lines):
                number = row_of(lines, name)
                self.assertIn(before, lines[number])
                lines[number] = lines[number][:lines[number].index(before)]
                return number
            return edit

        def add(name, old="", new=""):
            """A copy of the row name added at the end, with old put as new."""
            def edit(lines):
                lines.append(lines[row_of(lines, name)].replace(old, new, 1))
                return len(lines) - 1
            return edit

        cases = [
            # (what, edit, the name the refusal gives the row, its column)
            ("arm64's twin under another name", add("arm64", "arm64 ", "arm64b"), "arm64b",
             "processor"),
            ("a Debian name twice", add("riscv64"), "riscv64", "debian"),
            ("an rpm name twice", add("armhf", "armhf    armv7l ", "armhfb   armv7lb"), "armhfb",
             "rpm"),
            ("an unknown byte order", change("i386", " little ", " middle "), "i386", "data"),
            ("a row cut short", cut("arm64", "  qemu-aarch64"), "arm64", "qemu"),
            ("no description", cut("armel", "  32-bit ARM"), "armel", "description"),
            ("a column left out, shifting the next",
             change("arm64", "  -             aarch64", " aarch64"), "arm64", "multiarch"),
            ("no triple", change("s390x", "s390x-linux-gnu", "-"), "s390x", "triple"),
            ("an emulator with no processor", change("ppc64el", " power8 ", " - "), "ppc64el",
             "cpu"),
        ]
        for what, edit, name, column in cases:
            with self.subTest(what):
                number = None

                def edited(lines):
                    nonlocal number
                    number = edit(lines) + 1

                copy, lines, result = self.read_copy(edited)
                said = " ".join(result.stderr.split())  # CMake wraps its messages
                self.assertEqual(result.returncode, 1, said)
                self.assertEqual(result.stdout, "")
                self.assertEqual(said.count("CMake Error"), 1, said)
                self.assertIn(f"{copy}:{number} ({name}): ", said)
                self.assertIn(f"the {column} column", said)

    def test_a_sound_row_added_is_read_with_the_others(self):
        def add(lines):
            lines.append("  mips64el  mips64  -  MIPS  little  -  mips64el-linux-gnuabi64  -  "
                         "qemu-mips64el  5KEc  64-bit MIPS, little-endian")
        _, _, result = self.read_copy(add)
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = json.loads(result.stdout)
        self.assertEqual([row["debian"] for row in rows],
                         [row.debian for row in targets.read(SOURCE, CMAKE)] + ["mips64el"])
        self.assertEqual(rows[-1], {
            "debian": "mips64el", "processor": "mips64", "rpm": None, "machine": "MIPS",
            "data": "little", "flag": None, "triple": "mips64el-linux-gnuabi64",
            "multiarch": None, "qemu": "qemu-mips64el", "cpu": "5KEc",
            "description": "64-bit MIPS, little-endian"})


def main():
    global CMAKE, BUILD
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cmake", default=CMAKE, help="the cmake that runs the table's reader")
    parser.add_argument("--build", type=Path, help="a native build folder")
    parser.add_argument("--group", help="run only the cases of this class")
    options = parser.parse_args()
    CMAKE, BUILD = options.cmake, options.build
    return run_cases(sys.modules[__name__], options.group)


if __name__ == "__main__":
    sys.exit(main())
