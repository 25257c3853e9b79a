"""What PACKAGES holds: one release of the project, as its workflows packed
it, read and checked whole before anything is written. It refuses, naming
each file: a file that is no artifact of the release (by the names the
target table and the workflows give), nor one's checksum or bill of
materials, nor a source; an artifact without its checksum or bill of
materials, or one that they do not describe; packages of more than one
version, or dated after the clock; a release that lacks an artifact that
the workflows make, unless the machines it is for are named; and sources
without the project's own archive, or without the C library's source of
every version that the bills of materials name."""

from __future__ import annotations

import email.utils
import json
import re
from dataclasses import dataclass, field
from datetime import datetime
from pathlib import Path

from debian import deb822

import names
import sources
from report import Stop
from tree import sha256

# What an earlier publish-release wrote into its OUT beside the packages,
# which are skipped where such an OUT is read as PACKAGES.
GENERATED = ("index.html", "eight-queens.html", "eight-queens.sources", "eight-queens.repo",
             "eight-queens-archive-keyring.pgp", "eight-queens-archive-keyring.asc",
             "SHA256SUMS", "SHA256SUMS.asc")
GENERATED_FOLDERS = ("debian", "rpm", "authenticode")
CPACK_SCRATCH = "_CPack_Packages"  # cpack's own, below its output folder
BESIDE = ("sha256", "cdx.json")


@dataclass
class Release:
    folder: Path  # PACKAGES
    version: str
    archive_time: int  # the latest that the bills of materials record
    artifacts: list  # the names.Artifact of each, in the release's order
    files: dict = field(default_factory=dict)  # every file to publish, by its path below PACKAGES

    def paths(self, kind):
        """The artifacts of one format, as paths below PACKAGES."""
        return [self.folder / artifact.name for artifact in self.artifacts
                if artifact.kind == kind]

    @property
    def machines(self):
        return list(dict.fromkeys(artifact.machine for artifact in self.artifacts))

    @property
    def glibc_versions(self):
        return sources.glibc_versions(self.folder)


def listing(packages):
    """Every file below packages, by its path below it, but cpack's scratch
    folder and, in an earlier publish's OUT, what that wrote besides."""
    earlier = (packages / "SHA256SUMS").is_file() and not (packages / ".publish").exists()
    found = []
    for path in sorted(packages.rglob("*")):
        name = path.relative_to(packages).as_posix()
        top = name.split("/")[0]
        if top == CPACK_SCRATCH or path.is_dir():
            continue
        if earlier and (name in GENERATED or top in GENERATED_FOLDERS):
            continue
        found.append(name)
    return found


def bills_of_materials(packages, files):
    boms = {}
    for name in files:
        if "/" not in name and name.endswith(".cdx.json"):
            try:
                boms[name[:-len(".cdx.json")]] = json.loads((packages / name).read_text())
            except ValueError:
                raise Stop(f"{name} is no bill of materials: it is not JSON") from None
    if not boms:
        raise Stop(f"{packages} holds no release (no bill of materials): run the workflows first")
    return boms


def version_and_time(boms, now):
    """The one version of the release, and its archive time: the latest of
    those its bills of materials record."""
    try:
        versions = sorted({bom["metadata"]["component"]["version"] for bom in boms.values()})
        times = [int(datetime.fromisoformat(bom["metadata"]["timestamp"].replace("Z", "+00:00"))
                     .timestamp()) for bom in boms.values()]
    except (KeyError, TypeError, ValueError):
        raise Stop("a bill of materials names no version or time") from None
    if len(versions) != 1:
        raise Stop(f"the packages are of more than one version: {', '.join(versions)}")
    epoch = max(times)
    if epoch > now:
        # apt refuses a Release dated in the future, as not valid yet.
        raise Stop(f"the packages are dated {email.utils.formatdate(epoch, usegmt=True)}, later "
                   f"than this machine's clock, and apt would refuse a release dated so")
    return versions[0], epoch


def artifacts_of(version, rows, files, only):
    """The artifacts that PACKAGES holds, in the release's order; refuses
    what belongs to none, and what the release lacks."""
    every = names.release(version, rows)
    machines = list(dict.fromkeys(artifact.machine for artifact in every))
    if only:
        unknown = [machine for machine in only if machine not in machines]
        if unknown:
            raise Stop(f"--only names {', '.join(unknown)}, which the release has no files for "
                       f"(it has {', '.join(machines)})")
    wanted = [artifact for artifact in every if not only or artifact.machine in only]
    present = [artifact for artifact in every if artifact.name in files]
    belongs = {artifact.name for artifact in present}
    belongs |= {f"{name}.{beside}" for name in belongs for beside in BESIDE}
    strays = [name for name in files if name not in belongs and not name.startswith("sources/")]
    if strays:
        raise Stop(f"{', '.join(strays)}: neither an artifact of eight-queens {version} that the "
                   f"packages folder holds, nor its checksum or bill of materials, nor a source")
    outside = [artifact.name for artifact in present if artifact not in wanted]
    if outside:
        raise Stop(f"{', '.join(outside)}: of a machine that --only leaves out")
    lacking = [artifact.name for artifact in wanted if artifact.name not in files]
    if lacking:
        raise Stop(f"the release lacks {', '.join(lacking)}: run the workflows that make them, "
                   f"or name the machines it is for with --only")
    return present


def check_beside(packages, artifact, files, boms):
    """The artifact's checksum and bill of materials are there and describe
    it."""
    for beside in BESIDE:
        if f"{artifact.name}.{beside}" not in files:
            raise Stop(f"{artifact.name} has no {artifact.name}.{beside} beside it")
    digest = sha256(packages / artifact.name)
    listed = (packages / f"{artifact.name}.sha256").read_text().split()
    if listed != [digest, artifact.name]:
        raise Stop(f"{artifact.name} does not match its checksum, {artifact.name}.sha256")
    subject = boms[artifact.name].get("metadata", {}).get("component", {})
    hashes = {entry.get("alg"): entry.get("content") for entry in subject.get("hashes", [])}
    if subject.get("name") != artifact.name or hashes.get("SHA-256") != digest:
        raise Stop(f"{artifact.name}.cdx.json describes another file than {artifact.name}")


def check_sources(packages, files, version, glibc_versions):
    """sources/ holds the project's source archive of the version, and the C
    library's source package of each version the release carries, each
    file whole and matching its checksum, and nothing else."""
    folder = packages / "sources"
    present = {name.split("/", 1)[1] for name in files if name.startswith("sources/")}
    archive = names.source_archive(version)
    owed = [archive] + [f"glibc_{re.sub(r'^[0-9]+:', '', v)}.dsc" for v in glibc_versions]
    missing = [name for name in owed if name not in present]
    if missing:
        raise Stop(f"sources/ lacks {', '.join(missing)}, which the release owes: make them "
                   f"with the source-archive and release-sources targets")
    owned = {archive}
    for name in sorted(present):
        if not name.endswith(".dsc"):
            continue
        with open(folder / name, encoding="utf-8") as text:
            dsc = deb822.Dsc(text)
        listed = dsc.get("Checksums-Sha256") or []
        if not listed:
            raise Stop(f"sources/{name} lists no files with their SHA-256")
        for entry in listed:
            file = folder / entry["name"]
            if entry["name"] not in present:
                raise Stop(f"sources/{name} names {entry['name']}, which sources/ lacks: fetch the "
                           f"source packages again (the release-sources target)")
            if file.stat().st_size != int(entry["size"]) or sha256(file) != entry["sha256"]:
                raise Stop(f"sources/{entry['name']} is not the file that sources/{name} names "
                           f"(another size or SHA-256)")
            owned.add(entry["name"])
        owned.add(name)
    for name in sorted(present):
        if name.endswith(".sha256"):
            target = name[:-len(".sha256")]
            if target not in present:
                raise Stop(f"sources/{name} is the checksum of {target}, which sources/ lacks")
            if (folder / name).read_text().split() != [sha256(folder / target), target]:
                raise Stop(f"sources/{target} does not match its checksum, sources/{name}")
        elif name not in owned:
            raise Stop(f"sources/{name} belongs to no source package whose .dsc sources/ holds: "
                       f"fetch the source packages again (the release-sources target)")
        elif f"{name}.sha256" not in present:
            raise Stop(f"sources/{name} has no sources/{name}.sha256 beside it")


def read(packages, rows, only, now):
    """The release in the folder packages, of the machines only names (all
    of them, where it names none), checked whole."""
    packages = Path(packages)
    if not packages.is_dir():
        raise Stop(f"{packages} is no folder of packages")
    files = listing(packages)
    boms = bills_of_materials(packages, files)
    version, epoch = version_and_time(boms, now)
    artifacts = artifacts_of(version, rows, files, only)
    for artifact in artifacts:
        check_beside(packages, artifact, files, boms)
    release = Release(packages, version, epoch, artifacts,
                      {name: packages / name for name in files})
    check_sources(packages, files, version, release.glibc_versions)
    return release
