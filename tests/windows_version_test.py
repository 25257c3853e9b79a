#!/usr/bin/env python3
"""Checks the version resource of a Windows program: the strings that
Windows shows in the file's properties, and its version numbers.

    windows_version_test.py WINDRES PROGRAM.exe VERSION

WINDRES, the cross toolchain's resource compiler, reads the resources back
out of the built program.
"""

import re
import subprocess
import sys


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    windres, program, version = sys.argv[1:]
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
        "FileDescription": "Prints the first solution of the eight queens puzzle",
        "FileVersion": version,
        "InternalName": "eight-queens",
        "LegalCopyright": "Copyright (c) 2026 The eight-queens authors. MIT License.",
        "OriginalFilename": "eight-queens.exe",
        "ProductName": "eight-queens",
        "ProductVersion": version,
    }
    wrong = [key for key, value in expected.items() if found.get(key) != value]
    for key, value in expected.items():
        print(f"{key}: {found.get(key)!r}" + (f", expected {value!r}" if key in wrong else ""))
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
