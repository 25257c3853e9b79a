#!/usr/bin/env python3
"""Tests that the Linux target table, cmake/linux-targets.txt, is whole, and
that what is written elsewhere about the targets follows it: a cross build's
presets for each row, and every row named where a document lists the
targets.

    targets_test.py [--group CLASS]
"""

import json
import sys
import unittest
from pathlib import Path

from console_test import run_groups

SOURCE = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(SOURCE / "packaging"))
import targets  # noqa: E402  (the packing program's reader of the table)

NATIVE = "amd64"  # the machine the release is built on, whose preset is `package`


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


class Table(unittest.TestCase):
    def setUp(self):
        self.rows = targets.read(SOURCE)
        self.cross = [row for row in self.rows if row.debian != NATIVE]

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

    def test_the_readme_and_the_release_page_name_every_artifact_of_every_row(self):
        documents = {name: (SOURCE / name).read_text()
                     for name in ("README.md", "docs/releasing.md")}
        for row in self.rows:
            artifacts = [f"eight-queens_VERSION_{row.debian}.deb",
                         f"eight-queens-VERSION-linux-{row.debian}.tar.gz"]
            if row.rpm:
                artifacts.append(f"eight-queens-VERSION-1.{row.rpm}.rpm")
            for name, text in documents.items():
                for artifact in artifacts:
                    with self.subTest(document=name, artifact=artifact):
                        self.assertIn(f"`{artifact}`", text)
        for row in self.rows:
            with self.subTest(row.debian):
                workflow = "package" if row.debian == NATIVE else f"package-linux-{row.debian}"
                self.assertIn(f"cmake --workflow --preset {workflow}\n",
                              documents["docs/releasing.md"])

    def test_the_developers_page_names_every_cross_preset(self):
        text = (SOURCE / "docs/developing.md").read_text()
        for row in self.cross:
            with self.subTest(row.debian):
                self.assertIn(f"| `linux-{row.debian}`", text)
                self.assertIn(f"`{row.qemu}`", text)


if __name__ == "__main__":
    sys.exit(run_groups(sys.modules[__name__]))
