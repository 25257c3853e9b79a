#!/usr/bin/env python3
"""Checks the version resource of a Windows program: the strings that
Windows shows in the file's properties, and its version numbers, against
the project's own facts: its name, version and description as configure
wrote them for the packing program, and the copyright line of its
licence.

    windows_version_test.py WINDRES PROGRAM.exe FACTS

WINDRES, the cross toolchain's resource compiler, reads the resources back
out of the built program; FACTS is the build's packing-facts.json.
"""

import json
import re
import subprocess
import sys
from pathlib import Path


def copyright_line(source):
    """The licence's copyright line, as LICENSE gives it."""
    found = re.search(r"^(Copyright \(c\) .+)$", (Path(source) / "LICENSE").read_text(), re.M)
    return found.group(1) if found else "(LICENSE has no copyright line)"


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    windres, program, facts_file = sys.argv[1:]
    facts = json.loads(Path(facts_file).read_text())
    name, version = facts["name"], facts["version"]
    resources = subprocess.run(
        [windres, "--input", program, "--output-format", "rc"],
        capture_output=True, text=True, check=True, timeout=60,
    ).stdout
    found = dict(re.findall(r'^\s*VALUE "(\w+)", "([^"]*)"', resources, re.MULTILINE))
    found.update(re.findall(r"^\s*(FILEVERSION|PRODUCTVERSION) (.+)$", resources, re.MULTILINE))
    numbers = ", ".join(version.split(".")) + ", 0"
    expected = {
        "FILEVERSION": numbers,
        "PRODUCTVERSION": numbers,
        "FileDescription": facts["summary"],
        "FileVersion": version,
        "InternalName": name,
        "LegalCopyright": f"{copyright_line(facts['source'])}. MIT License.",
        "OriginalFilename": f"{name}.exe",
        "ProductName": name,
        "ProductVersion": version,
    }
    wrong = [key for key, value in expected.items() if found.get(key) != value]
    for key in wrong:
        print(f"{key}: {found.get(key)!r}, expected {expected[key]!r}")
    if not wrong:
        print(f"every string and number of the version resource of {program} holds")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
