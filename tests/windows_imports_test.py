#!/usr/bin/env python3
"""Checks that a Windows program imports only DLLs that Windows itself ships,
so that the .exe runs on its own when copied onto a bare machine.

    windows_imports_test.py OBJDUMP PROGRAM.exe
"""

import re
import subprocess
import sys

# DLLs present on every Windows installation that the program may need.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ntdll.dll", "user32.dll", "advapi32.dll"}


def is_system_dll(name):
    name = name.lower()
    return name in SYSTEM_DLLS or name.startswith(("api-ms-win-", "ext-ms-win-"))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    objdump, program = sys.argv[1:]
    headers = subprocess.run(
        [objdump, "-p", program], capture_output=True, text=True, check=True, timeout=60
    ).stdout
    imports = re.findall(r"^\s*DLL Name: (\S+)", headers, re.MULTILINE)
    print(f"{program} imports: {', '.join(imports) or 'nothing'}")
    if not imports:
        print("no import table found: is this a Windows program?")
        return 1
    foreign = [name for name in imports if not is_system_dll(name)]
    if foreign:
        print(f"not shipped with Windows: {', '.join(foreign)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
