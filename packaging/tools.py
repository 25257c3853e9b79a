"""The tools the packing program runs: found on PATH, each named with the
Debian package that brings it where it is missing, and run with an argument
list, stopping with what it said where it fails."""

from __future__ import annotations

import shutil
import subprocess

from report import Stop


def find(name, package, why):
    """The path of the tool name, or a stop that says to install package."""
    path = shutil.which(name)
    if not path:
        raise Stop(f"{why} needs {name}: install {package} (Debian, Ubuntu)")
    return path


def run(*command, **options):
    """Runs command, and returns what it wrote on standard output; stops,
    with what it said, where it fails."""
    options.setdefault("stdout", subprocess.PIPE)
    result = subprocess.run([str(part) for part in command], stderr=subprocess.PIPE, **options)
    if result.returncode != 0:
        said = b"".join(part or b"" for part in (result.stdout, result.stderr))
        raise Stop(f"{command[0]} failed (status {result.returncode}):\n"
                   f"{said.decode(errors='replace').rstrip()}")
    return result.stdout


def gzipped(command, archive, **options):
    """Runs command, writing what it prints to the file archive, compressed by
    gzip with no name or time in its header; stops where either fails."""
    gzip = find("gzip", "gzip", f"Writing {archive.name}")
    with open(archive, "wb") as output:
        first = subprocess.Popen([str(part) for part in command], stdout=subprocess.PIPE,
                                 **options)
        run(gzip, "-9n", stdin=first.stdout, stdout=output)
        first.stdout.close()
        if first.wait() != 0:
            raise Stop(f"{command[0]} failed (status {first.returncode}) writing {archive.name}")
    return archive
