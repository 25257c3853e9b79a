"""The facts of one build, as CMake wrote them at configure time
(cmake/facts.cmake), and the version cpack packs: one object that the
packing steps are given, rather than settings each reads for itself."""

from __future__ import annotations

import json
import os
import time
from dataclasses import dataclass
from pathlib import Path

import targets
from report import Stop


@dataclass(frozen=True)
class Build:
    name: str  # the project's, as CMake's project() gives it
    version: str  # the version packed: the project's, unless cpack was given another
    summary: str  # the project's one-line description
    vendor: str  # the authors, as the licence's copyright line names them
    source: Path  # the source tree
    build: Path  # the build folder
    system: str  # CMake's name for the system built for: Linux, Windows, WASI, ...
    target: targets.Target | None  # a Linux build's row of the target table, as configure
    # found it by the machine's Debian name; None for other systems
    program: str  # the program's path in the install, such as bin/eight-queens
    docdir: str  # the Unix install's documents folder, such as share/doc/eight-queens
    formats: tuple[str, ...]  # the formats the build packs, such as ("tar.gz", "deb", "rpm")
    link_map: Path | None  # a static program's link map; None for a program linked with
    # the shared runtimes, which carries none
    commit: str  # the commit the source tree is at, "" where it is not known
    archive_time: int  # the time every archived file carries, in seconds since 1970
    workflow: str  # the workflow that makes the artifacts again, "" where none does
    rebuild_commands: tuple[str, ...]  # the commands that make them again
    build_tools: tuple[str, ...]  # the paths of the tools that built the program
    terminal_library: Path | None  # the WebAssembly page's terminal library, as npm installed it
    homepage: str  # the project's home page, "" where none is set (EIGHT_QUEENS_HOMEPAGE)
    contact: str  # who maintains the packages, "NAME <ADDRESS>", "" where none is set
    # (EIGHT_QUEENS_CONTACT): see project.maintainer()
    cached_keys: dict  # the releaser's keys as the cache holds them, by setting, such as
    # EIGHT_QUEENS_SIGNING_KEY (see keys.py)

    @property
    def linux(self):
        return self.system == "Linux"

    @property
    def windows(self):
        return self.system == "Windows"

    @property
    def wasi(self):
        return self.system == "WASI"

    @property
    def static(self):
        return self.link_map is not None

    @property
    def page(self):
        """The page's path in the install, where the build has one."""
        return "eight-queens.html" if self.wasi else None

    @property
    def timestamp(self):
        """The archive time as ISO 8601 gives it in UTC."""
        return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(self.archive_time))

    @property
    def environment(self):
        """The environment of the tools that pack, which take the archive time
        from it."""
        return dict(os.environ, SOURCE_DATE_EPOCH=str(self.archive_time))


def archive_time(configured):
    """SOURCE_DATE_EPOCH when the packer sets it, else the time configure
    worked out: the commit's, or the latest release's."""
    given = os.environ.get("SOURCE_DATE_EPOCH", configured)
    if not given:
        raise Stop("no archive time is known (no git, no cmake/commit.txt, no changelog date): "
                   "set SOURCE_DATE_EPOCH")
    return int(given)


def read(facts_file, version=None, dated=True):
    """The build that facts_file describes, packed at version, else at the
    project's. A step that dates nothing (the copyright file) reads it with
    dated false, which needs no archive time and gives it as 0."""
    facts = json.loads(Path(facts_file).read_text())
    target = targets.from_json(facts["target"]) if facts["target"] else None
    optional = lambda value: Path(value) if value else None
    return Build(
        name=facts["name"], version=version or facts["version"], summary=facts["summary"],
        vendor=facts["vendor"],
        source=Path(facts["source"]), build=Path(facts["build"]), system=facts["system"],
        target=target, program=facts["program"], docdir=facts["docdir"],
        formats=tuple(facts["formats"]), link_map=optional(facts["link_map"]),
        commit=facts["commit"], archive_time=archive_time(facts["archive_time"]) if dated else 0,
        workflow=facts["workflow"], rebuild_commands=tuple(facts["rebuild_commands"]),
        build_tools=tuple(facts["build_tools"]),
        terminal_library=optional(facts["terminal_library"]),
        homepage=facts["homepage"], contact=facts["contact"],
        cached_keys=facts["keys"])
