#!/usr/bin/env python3
"""Tests that the documents tell people to install what CI installs: each
`apt-get install` line of the README and docs/ against the list of
.ci/packages/ that it stands for, and the cross builds' lines against the
Linux target table.

    lists_test.py [--group CLASS]

Exits 0 when every case passed, 77 when every case was skipped, 1 otherwise.
"""

import re
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

from console_test import run_groups

SOURCE = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(SOURCE / "packaging"))
sys.dont_write_bytecode = True
import targets  # noqa: E402  (the target table's rows, from its reader)


def listed(name):
    """The packages of a list in .ci/packages/, as a document names them:
    without an architecture, the compilers' versions as Debian 12's."""
    packages = set()
    for line in (SOURCE / ".ci/packages" / f"{name}.txt").read_text().splitlines():
        words = line.split("#")[0].split()
        if words:
            packages.add(words[0].split(":")[0].replace("{clang}", "14").replace("{gcc}", "12"))
    return packages


def install_lines(document):
    """Every `apt-get install` command of a document's code blocks, joined
    over its continued lines: its packages, by the line it starts on."""
    text = (SOURCE / document).read_text().replace("\\\n", " ")
    found = {}
    for line in text.splitlines():
        if found_line := re.match(r"^apt-get install (.*)$", line.strip()):
            words = [w for w in found_line.group(1).split() if not w.startswith("-")]
            found[line.strip()] = set(words)
    return found


def braces(word):
    """A shell's brace expansion of one word: a{b,c} as ab and ac."""
    found = re.match(r"^(.*)\{([^}]*)\}(.*)$", word)
    if not found:
        return [word]
    return [f"{found.group(1)}{part}{found.group(3)}" for part in found.group(2).split(",")]


class Lists(unittest.TestCase):
    def assert_names(self, document, member, expected, besides=None):
        """The one install line of the document that names the package
        member (and not besides) names exactly the expected packages;
        prints those that differ."""
        lines = [{name for word in packages for name in braces(word)}
                 for packages in install_lines(document).values()
                 if any(member in braces(word) for word in packages)
                 and not (besides and besides in packages)]
        self.assertEqual(len(lines), 1, f"{document} has not one `apt-get install` line that "
                                        f"names {member}")
        self.assertEqual((sorted(lines[0] - expected), sorted(expected - lines[0])), ([], []),
                         f"{document}: (named but not in the list, in the list but not named)")

    def test_the_readmes_lines_are_the_build_and_the_test_lists(self):
        self.assert_names("README.md", "cmake", listed("build"), besides="libgtest-dev")
        self.assert_names("README.md", "libgtest-dev", listed("build") | listed("test"))

    def test_the_developers_page_names_the_windows_and_webassembly_lists(self):
        self.assert_names("docs/developing.md", "g++-mingw-w64-i686", listed("windows"))
        self.assert_names("docs/developing.md", "wasi-libc", listed("wasm"))

    def test_the_cross_builds_lines_name_every_rows_compiler_and_libraries(self):
        host = subprocess.run(["dpkg", "--print-architecture"], capture_output=True,
                              text=True).stdout.strip() if shutil.which("dpkg") else "amd64"
        rows = [row for row in targets.read(SOURCE) if row.debian != host]
        self.assert_names("docs/developing.md", "qemu-user",
                          {"qemu-user", *(f"g++-{row.triple}" for row in rows)})
        self.assert_names("docs/developing.md", "libc6-dev:arm64",
                          {f"{name}:{row.debian}" for row in rows if row.multiarch
                           for name in ("libc6-dev", "libstdc++-12-dev")})

    def test_the_reproducibility_line_is_its_list(self):
        self.assert_names("docs/releasing.md", "reprotest", listed("reproducible"))


if __name__ == "__main__":
    sys.exit(run_groups(sys.modules[__name__]))
