"""The tools the packing program and the publishing tool run: found on PATH,
each named with the Debian package that brings it where it is missing, and
run through one runner, with an argument list, never a shell. With
EIGHT_QUEENS_VERBOSE=1 in the environment, the runner shows each command
line on standard error before it runs it; where a command fails, it stops
with the command line, its exit status and the end of what it said."""

from __future__ import annotations

import os
import shlex
import shutil
import subprocess
import sys

from report import Stop

SAID_LINES = 12  # how much of a failed command's output a stop quotes


def find(name, package, why):
    """The path of the tool name, or a stop that says to install package."""
    path = shutil.which(name)
    if not path:
        raise Stop(f"{why} needs {name}: install {package} (Debian, Ubuntu)")
    return path


def verbose():
    return os.environ.get("EIGHT_QUEENS_VERBOSE", "") not in ("", "0")


def words(command):
    return [str(part) for part in command]


def call(*command, **options):
    """Runs command and returns its result, whatever its status: what it
    wrote on standard output and standard error, as bytes unless text=True
    is given."""
    command = words(command)
    if verbose():
        where = f" (in {options['cwd']})" if options.get("cwd") else ""
        print(f"+ {shlex.join(command)}{where}", file=sys.stderr, flush=True)
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.PIPE)
    return subprocess.run(command, **options)


def text(said):
    return said.decode(errors="replace") if isinstance(said, bytes) else said or ""


def failure(command, result):
    """What a stop says of a command that failed: its command line, its
    exit status and the end of what it said."""
    tail = (text(result.stdout) + text(result.stderr)).rstrip().splitlines()[-SAID_LINES:]
    status = (f"status {result.returncode}" if result.returncode > 0
              else f"signal {-result.returncode}")
    return (f"`{shlex.join(words(command))}` failed ({status})"
            + (":\n" + "\n".join(f"  {line}" for line in tail) if tail else ""))


def run(*command, explain=None, **options):
    """Runs command and returns what it wrote on standard output; where it
    fails, stops, with explain(result)'s words where that gives any, else
    with its command line, status and the end of what it said."""
    result = call(*command, **options)
    if result.returncode != 0:
        raise Stop((explain and explain(result)) or failure(command, result))
    return result.stdout


def gzipped(command, archive, gzip=None, **options):
    """Runs command, writing what it prints to the file archive, compressed by
    gzip (found on PATH, unless given) with no name or time in its header;
    stops where either fails."""
    gzip = gzip or find("gzip", "gzip", f"Writing {archive.name}")
    command = words(command)
    if verbose():
        print(f"+ {shlex.join(command)} | {gzip} -9n > {archive}", file=sys.stderr, flush=True)
    with open(archive, "wb") as output:
        # What either says on standard error goes where the packer sees it.
        first = subprocess.Popen(command, stdout=subprocess.PIPE, **options)
        compressed = subprocess.run([gzip, "-9n"], stdin=first.stdout, stdout=output)
        first.stdout.close()
        first.wait()
    for step, status in ((command, first.returncode), ([gzip, "-9n"], compressed.returncode)):
        if status != 0:
            failed = subprocess.CompletedProcess(step, status, "", "")
            raise Stop(f"{failure(step, failed)}, writing {archive.name}")
    return archive
