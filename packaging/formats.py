"""The formats the packing program packs, one module each, and the one
shape every such module has, which main() (__main__.py) and the release
checker (check.py) rely on:

- NAME: the format's name, as the build's facts and EIGHT_QUEENS_FORMATS
  name it ("tar.gz", "deb", "rpm", "zip", "msi");
- packers(build): the tools the format packs with, by name, each found once
  on PATH (tools.find), which stops, naming the Debian package to install,
  where one is missing. They depend on build.static alone, so that the
  release checker can ask for them of an artifact;
- pack(stage, build, runtimes, work, packers): packs the install staged in
  the folder stage, whose program carries runtimes, in the scratch folder
  work with the packers that packers(build) found; returns the artifact's
  path, in work;
- sign(artifact, keys, build): signs the artifact in place with the
  releaser's keys (keys.py), where the format carries a signature of its
  own; returns the paths of the tools it signed with, for the bill of
  materials."""

from __future__ import annotations

from pathlib import Path
from typing import Protocol

import deb
import msi
import rpm
import tar_gz
import zip


class Format(Protocol):
    NAME: str

    def packers(self, build) -> dict[str, str]: ...

    def pack(self, stage: Path, build, runtimes: list, work: Path,
             packers: dict[str, str]) -> Path: ...

    def sign(self, artifact: Path, keys, build) -> list[str]: ...


FORMATS: dict[str, Format] = {module.NAME: module for module in (tar_gz, deb, rpm, zip, msi)}
