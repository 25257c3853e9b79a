"""The Linux targets, as the table that CMake and CI also read,
cmake/linux-targets.txt, gives them: one row for each machine."""

from __future__ import annotations

from dataclasses import dataclass, fields
from pathlib import Path

TABLE = Path("cmake/linux-targets.txt")  # below the source tree


@dataclass(frozen=True)
class Target:
    """A row of the table; None where it says "-"."""

    debian: str
    processor: str
    rpm: str | None
    machine: str
    data: str
    flag: str | None
    triple: str
    multiarch: str | None
    qemu: str | None
    cpu: str | None


def read(source):
    """Every row of the table in the source tree source, in its order."""
    rows = []
    for line in (Path(source) / TABLE).read_text().splitlines():
        columns = line.split()
        if not columns or columns[0].startswith("#"):
            continue
        if len(columns) != len(fields(Target)):
            raise ValueError(f"{TABLE}: not a row of {len(fields(Target))} columns: {line}")
        rows.append(Target(*(None if column == "-" else column for column in columns)))
    return rows


def for_processor(source, processor):
    """The row of the machine whose processor CMake names processor, or, for
    a machine the table lacks, one that names its packages after it."""
    for row in read(source):
        if row.processor == processor:
            return row
    return Target(processor, processor, processor, "", "", None, "", None, None, None)
