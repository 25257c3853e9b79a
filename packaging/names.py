"""The file names of the release's artifacts, made here alone: the packing
program names what it packs by them, the publishing tool knows a release by
them, and the tests expect them. Every name carries the version, and each
Linux machine goes by Debian's name for it, but for the .rpm, which goes by
rpm's.

Standard library only: the tests import it on whatever Python runs them."""

from __future__ import annotations

from dataclasses import dataclass

PROJECT = "eight-queens"
RPM_RELEASE = "1"  # the .rpm's own release number, which every version starts at
# The machines beside the Linux ones, as their files name them.
WINDOWS = "win32"
BROWSER = "wasm32-wasi"


def linux_folder(version, debian):
    """The folder a Linux .tar.gz holds everything under."""
    return f"{PROJECT}-{version}-linux-{debian}"


def browser_folder(version):
    return f"{PROJECT}-{version}-{BROWSER}"


def windows_folder(version):
    return f"{PROJECT}-{version}-{WINDOWS}"


def tar_gz(folder):
    """A .tar.gz, named as the folder it holds."""
    return f"{folder}.tar.gz"


def deb(version, debian):
    return f"{PROJECT}_{version}_{debian}.deb"


def rpm(version, rpm_arch):
    return f"{PROJECT}-{version}-{RPM_RELEASE}.{rpm_arch}.rpm"


def zip(version):
    return f"{windows_folder(version)}.zip"


def msi(version):
    return f"{windows_folder(version)}.msi"


def source_folder(version):
    """The folder the project's source archive holds its tree under."""
    return f"{PROJECT}-{version}"


def source_archive(version):
    return tar_gz(source_folder(version))


@dataclass(frozen=True)
class Artifact:
    """A file that a release publishes, with its checksum and its bill of
    materials beside it."""

    name: str
    machine: str  # Debian's name for a Linux machine, WINDOWS or BROWSER
    kind: str  # the format: "tar.gz", "deb", "rpm", "zip" or "msi"


def linux_artifacts(version, row):
    """What a Linux machine's workflow packs: its .deb, its .rpm where rpm
    names the machine, and its .tar.gz, in the README's order."""
    found = [Artifact(deb(version, row.debian), row.debian, "deb")]
    if row.rpm:
        found.append(Artifact(rpm(version, row.rpm), row.debian, "rpm"))
    found.append(Artifact(tar_gz(linux_folder(version, row.debian)), row.debian, "tar.gz"))
    return found


def release(version, rows):
    """Every artifact of a whole release of version: each Linux machine's,
    for the rows of the target table in its order, then Windows' and the
    browser's."""
    found = [artifact for row in rows for artifact in linux_artifacts(version, row)]
    found += [Artifact(msi(version), WINDOWS, "msi"), Artifact(zip(version), WINDOWS, "zip"),
              Artifact(tar_gz(browser_folder(version)), BROWSER, "tar.gz")]
    return found
