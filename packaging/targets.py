"""The Linux targets, one row for each machine, as the target table's one
reader, cmake/linux-targets.cmake, gives them: nothing here parses the
table, cmake/linux-targets.txt, itself. A build's own row comes in its
facts (see facts.py), as configure found it; read() gives every row, for
the tools and tests that need them all."""

from __future__ import annotations

import json
from dataclasses import dataclass, fields
from pathlib import Path

import tools
from report import Stop

READER = Path("cmake/linux-targets.cmake")  # below the source tree


@dataclass(frozen=True)
class Target:
    """A row of the table; None where it says "-". (The row of a build for a
    machine the table lacks, which names its packages after the processor,
    has its debian, processor and rpm alone.)"""

    debian: str  # Debian's name for the machine, which finds the row
    processor: str
    rpm: str | None
    machine: str
    data: str
    flag: str | None
    triple: str
    multiarch: str | None
    qemu: str | None
    cpu: str | None
    description: str  # the machine, as the README's install table names it


def from_json(row):
    """The row as the reader writes it, a JSON object of its columns."""
    columns = [field.name for field in fields(Target)]
    if sorted(row) != sorted(columns):
        raise Stop(f"the target table's reader gives the columns {', '.join(row)}, "
                   f"where the packing program knows {', '.join(columns)}")
    return Target(**row)


def read(source, cmake="cmake"):
    """Every row of the table in the source tree source, in its order, as its
    reader prints them, run by cmake in script mode; stops with what the
    reader says of a bad row."""
    cmake = tools.find(cmake, "cmake", "Reading the Linux target table")
    rows = json.loads(tools.run(cmake, "-P", Path(source) / READER))
    return [from_json(row) for row in rows]
