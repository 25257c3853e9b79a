"""The release checker: a releaser's last look at a folder of artifacts
before publishing it, by what the artifacts themselves hold.

    tools/check-release PACKAGES

It checks, for every artifact in PACKAGES (a .deb, .rpm, .tar.gz, .zip or
.msi at its top):
- every checksum file, there and in sources/, matches the file it names;
- every entry of the archive (the .tar.gz's, the .deb's members and the
  entries of its control and data, the .rpm's payload as its header lists
  it, the .zip's, the files in the .msi's cabinet) is owned by root, or by
  no one in a .zip, has a mode that only says whether it is executable, and
  carries the archive time that the bill of materials records;
- its bill of materials names it with its hashes; names every runtime that
  the program's notices say it carries, and each with the licence that the
  runtime's record (notices.py) gives from its copyright file on this
  machine; and its build record names the format's packers (the format
  module's packers()) and a package of every runtime, the library packages
  that the link loaded.

It says each fault in one line and exits 1 where it found any; 0, saying
so, where every check passed. tools/publish-release runs it before it
writes anything. It reads the runtimes' facts from the machine that
packed, as the packing does.
"""

from __future__ import annotations

import calendar
import functools
import hashlib
import io
import json
import os
import re
import struct
import sys
import tarfile
import tempfile
import time
import zipfile
from dataclasses import dataclass
from pathlib import Path

import notices
import runtimes
import tools
from formats import FORMATS
from report import Stop
from tree import sha256

KINDS = {".deb": "deb", ".rpm": "rpm", ".tar.gz": "tar.gz", ".zip": "zip", ".msi": "msi"}
BESIDE = (".sha256", ".cdx.json")
FILE_MODES = (0o644, 0o755)  # what the formats promise: executable or not, and no more
FOLDER_MODE = 0o755
# Where the artifacts keep the notices of the runtimes the program carries.
NOTICES = re.compile(r"(^|/)(share/doc/eight-queens/copyright|THIRD-PARTY-NOTICES\.txt)$")
# How the notices name the source package and versions a runtime is built
# from (runtimes.Runtime.origin).
ORIGIN = re.compile(r"Debian's source package (\S+), version (.+?)(?: \(by way of|, from the)")


class Fault(Exception):
    """One thing wrong with the release, in one line."""


@dataclass
class Entry:
    """An entry of an archive, as the archive records it."""

    name: str
    folder: bool
    mode: int | None  # its permission bits, None where the format has none
    owner: str | None  # "uid:gid user:group", None where no owner is recorded
    time: int  # seconds since 1970, in UTC


@dataclass(frozen=True)
class AsPacked:
    """What a format module's packers() asks of a build, as an artifact's
    bill of materials tells it: whether the program carries its runtimes."""

    static: bool


def artifact_kind(name):
    return next((kind for suffix, kind in KINDS.items() if name.endswith(suffix)), None)


def checksum_faults(packages):
    """Every checksum file of the release that does not match its file."""
    for checksum in [*sorted(packages.glob("*.sha256")),
                     *sorted((packages / "sources").glob("*.sha256"))]:
        name = checksum.relative_to(packages).as_posix()
        words = checksum.read_text(errors="replace").split()
        if len(words) != 2:
            yield f"{name}: is no checksum in sha256sum's form"
            continue
        digest, file = words
        if file != checksum.name[:-len(".sha256")] or not (checksum.parent / file).is_file():
            yield f"{name}: names {file}, which is not the file beside it"
        elif sha256(checksum.parent / file) != digest:
            yield f"{name}: {file} does not match its checksum"


# Each format's entries, as its archive records them.

def tar_entries(data, prefix=""):
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        return [Entry(f"{prefix}{member.name}", member.isdir(), member.mode & 0o7777,
                      f"{member.uid}:{member.gid} {member.uname}:{member.gname}",
                      int(member.mtime)) for member in archive]


def tar_gz_entries(path):
    return tar_entries(path.read_bytes())


def ar_members(data):
    """Each member of an ar archive, such as a .deb: its header's entry and
    its bytes."""
    if not data.startswith(b"!<arch>\n"):
        raise Fault("is no ar archive")
    members, offset = [], 8
    while offset + 60 <= len(data):
        header = data[offset:offset + 60].decode("ascii", errors="replace")
        name = header[0:16].strip().rstrip("/")
        size = int(header[48:58])
        owner = f"{header[28:34].strip()}:{header[34:40].strip()}"
        members.append((Entry(name, False, int(header[40:48], 8) & 0o7777, owner,
                              int(header[16:28])), data[offset + 60:offset + 60 + size]))
        offset += 60 + size + size % 2
    return members


def deb_entries(path):
    found = []
    for entry, data in ar_members(path.read_bytes()):
        # An ar header records no user or group names: root is 0:0.
        entry.owner = f"{entry.owner} root:root" if entry.owner == "0:0" else entry.owner
        found.append(entry)
        if entry.name.startswith(("control.tar", "data.tar")):
            found += tar_entries(data, f"{entry.name}:")
    return found


def rpm_query(path, database, *options):
    rpm = tools.find("rpm", "rpm", "Reading the .rpm")
    return tools.run(rpm, "--dbpath", database, "-qp", *options, path, text=True)


def rpm_entries(path):
    with tempfile.TemporaryDirectory() as database:
        listing = rpm_query(path, database, "--queryformat",
                            "[%{FILENAMES}\t%{FILEUSERNAME}\t%{FILEGROUPNAME}\t%{FILEMODES}\t"
                            "%{FILEMTIMES}\n]")
        built = rpm_query(path, database, "--queryformat", "%{BUILDTIME}")
    found = [Entry("the package's build time", False, None, None, int(built))]
    for line in listing.splitlines():
        name, user, group, mode, mtime = line.split("\t")
        found.append(Entry(name, (int(mode) & 0o170000) == 0o040000, int(mode) & 0o7777,
                           f"{user}:{group}", int(mtime)))
    return found


def zip_owner(info):
    """The user and group that a .zip entry's Unix extra fields record, or
    None."""
    extra = info.extra
    while len(extra) >= 4:
        kind, size = struct.unpack("<HH", extra[:4])
        if kind in (0x7875, 0x7855, 0x5855):  # Info-ZIP's Unix fields, new and old
            return f"recorded in its extra field {kind:#06x}"
        extra = extra[4 + size:]
    return None


def zip_entries(path):
    with zipfile.ZipFile(path) as archive:
        # The DOS time carries no zone: it is written in UTC.
        return [Entry(info.filename, info.is_dir(), (info.external_attr >> 16) & 0o7777,
                      zip_owner(info), calendar.timegm(info.date_time + (0, 0, 0)))
                for info in archive.infolist()]


def dos_time(date, clock):
    """A DOS date and time, as seconds since 1970, read as UTC."""
    return calendar.timegm(((date >> 9) + 1980, (date >> 5) & 15, date & 31, clock >> 11,
                            (clock >> 5) & 63, (clock & 31) * 2, 0, 0, 0))


def cabinet_entries(data):
    """The files of a cabinet (the .msi's), each with its DOS time."""
    if data[:4] != b"MSCF":
        raise Fault("holds no cabinet")
    offset, = struct.unpack("<I", data[16:20])  # where the first file's entry is
    count, = struct.unpack("<H", data[28:30])
    found = []
    for _ in range(count):
        _, _, _, date, clock, _ = struct.unpack("<IIHHHH", data[offset:offset + 16])
        end = data.index(b"\0", offset + 16)
        found.append(Entry(data[offset + 16:end].decode(errors="replace"), False, None, None,
                           dos_time(date, clock)))
        offset = end + 1
    return found


def msi_entries(path):
    msiinfo = tools.find("msiinfo", "msitools", "Reading the Windows installer")
    env = dict(os.environ, TZ="UTC")
    media = tools.run(msiinfo, "export", path, "Media", text=True, env=env).splitlines()[3:]
    found = []
    for row in media:
        cabinet = row.split("\t")[3]
        if cabinet.startswith("#"):  # a stream of the installer's own
            found += cabinet_entries(tools.run(msiinfo, "extract", path, cabinet[1:]))
    summary = tools.run(msiinfo, "suminfo", path, text=True, env=env)
    for field in ("Created", "Last saved"):
        said = re.search(rf"^{field}: (.+)$", summary, re.M)
        if said:
            when = calendar.timegm(time.strptime(said.group(1).strip(), "%a %b %d %H:%M:%S %Y"))
            found.append(Entry(f"its summary's {field.lower()} time", False, None, None, when))
    return found


ENTRIES = {"tar.gz": tar_gz_entries, "deb": deb_entries, "rpm": rpm_entries,
           "zip": zip_entries, "msi": msi_entries}
# The formats whose entries record times to two seconds: the .zip's rounded up
# by Info-ZIP, the .msi's cabinet rounded down.
DOS_TIMES = ("zip", "msi")


def listed(names, most=6):
    shown = ", ".join(names[:most])
    return shown + (f" and {len(names) - most} more" if len(names) > most else "")


def entry_faults(kind, entries, archive_time):
    """What is wrong with an archive's entries, a line for each kind of
    fault, naming the entries."""
    owners, modes, times = {}, [], []
    for entry in entries:
        if kind == "zip":
            if entry.owner:
                owners.setdefault(entry.owner, []).append(entry.name)
        elif entry.owner is not None and not entry.owner.endswith(("0:0 root:root", "root:root")):
            owners.setdefault(entry.owner, []).append(entry.name)
        if entry.mode is not None and entry.mode not in (
                (FOLDER_MODE,) if entry.folder else FILE_MODES):
            modes.append(f"{entry.name} ({entry.mode:o})")
        late = entry.time - archive_time
        if late not in (range(-1, 2) if kind in DOS_TIMES else (0,)):
            times.append(f"{entry.name} ({entry.time})")
    expected_owner = "no one" if kind == "zip" else "root"
    for owner, names in owners.items():
        yield f"owned by {owner}, not by {expected_owner}: {listed(names)}"
    if modes:
        promised = " or ".join(f"{mode:o}" for mode in FILE_MODES)
        yield f"with modes other than {FOLDER_MODE:o} for a folder, {promised} for a file: " \
              f"{listed(modes)}"
    if times:
        yield f"dated otherwise than the archive time, {archive_time}: {listed(times)}"


# What the artifact holds of the notices, for the runtimes they name.

def notices_text(kind, path):
    """The text of the notices an artifact holds, or None."""
    if kind == "tar.gz":
        return tar_file(path.read_bytes())
    if kind == "deb":
        data = next((data for entry, data in ar_members(path.read_bytes())
                     if entry.name.startswith("data.tar")), b"")
        return tar_file(data)
    if kind == "zip":
        with zipfile.ZipFile(path) as archive:
            name = next((n for n in archive.namelist() if NOTICES.search(n)), None)
            return archive.read(name).decode(errors="replace") if name else None
    with tempfile.TemporaryDirectory() as folder:
        if kind == "rpm":
            rpm2cpio = tools.find("rpm2cpio", "rpm2cpio", "Reading the .rpm's files")
            return cpio_file(tools.run(rpm2cpio, path))
        msiextract = tools.find("msiextract", "msitools", "Reading the Windows installer's files")
        tools.run(msiextract, "-C", folder, path)
        found = [p for p in Path(folder).rglob("*") if p.is_file() and NOTICES.search(p.name)]
        return found[0].read_text(errors="replace") if found else None


def tar_file(data):
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        member = next((m for m in archive if m.isfile() and NOTICES.search(m.name)), None)
        return archive.extractfile(member).read().decode(errors="replace") if member else None


def cpio_file(data):
    """The notices in a cpio archive in the new ASCII format, rpm's payload."""
    offset = 0
    while data[offset:offset + 6] in (b"070701", b"070702"):
        fields = [int(data[offset + 6 + 8 * i:offset + 14 + 8 * i], 16) for i in range(13)]
        size, name_size = fields[6], fields[11]
        start = offset + 110
        name = data[start:start + name_size - 1].decode(errors="replace")
        body = (start + name_size + 3) & ~3
        if NOTICES.search(name):
            return data[body:body + size].decode(errors="replace")
        if name == "TRAILER!!!":
            break
        offset = (body + size + 3) & ~3
    return None


def named_runtimes(text):
    """The (source, version) of every runtime that notices name."""
    found = set()
    for source, versions in ORIGIN.findall(" ".join((text or "").split())):
        found |= {(source, version) for version in versions.split(" and ")}
    return found


# What the bill of materials says.

def component(bom, ref):
    return next((c for c in bom.get("components", []) if c.get("bom-ref") == ref), {})


def archive_time_of(bom):
    for workflow in bom["formulation"][0]["workflows"]:
        for item in workflow.get("properties", []):
            if item["name"] == "eight-queens:source-date-epoch":
                return int(item["value"])
    raise Fault("its bill of materials records no archive time")


def build_record(bom):
    """The packages of the build record, each as (name:arch, paths)."""
    packages = []
    for part in bom["formulation"][0]["components"]:
        arch = re.search(r"\?arch=([^&]+)", part.get("purl", ""))
        paths = [item["value"] for item in part.get("properties", [])
                 if item["name"] == "eight-queens:path"]
        packages.append((f"{part['name']}:{arch.group(1) if arch else ''}", paths))
    return packages


@functools.lru_cache(maxsize=None)
def source_of(package):
    """The source package and version whose code a package holds, as the
    packing names them (runtimes.built_from), or None."""
    if not runtimes.installed([package]):
        return None
    found = runtimes.built_from(package)
    return found[:2] if found else None


def runtime_faults(kind, path, bom):
    """The faults of the bill of materials' runtimes and build record."""
    program = component(bom, "program")
    carried = {(r["name"], r["version"]): r for r in program.get("components", [])}
    named = named_runtimes(notices_text(kind, path))
    if set(carried) != named:
        said = {what: listed(sorted(" ".join(pair) for pair in pairs)) or "none"
                for what, pairs in (("bom", carried), ("notices", named))}
        yield (f"its bill of materials names the runtimes {said['bom']}, its notices "
               f"{said['notices']}")
    record = build_record(bom)
    paths = {p for _, found in record for p in found}
    try:
        packers = FORMATS[kind].packers(AsPacked(static=bool(carried)))
    except Stop as stop:
        yield f"its packers cannot be named here: {stop}"
    else:
        left_out = [name for name, tool in packers.items() if os.path.realpath(tool) not in paths]
        if left_out:
            yield f"its build record lacks the packers {', '.join(left_out)}"
    for (source, version), runtime in sorted(carried.items()):
        packages = [package for package, _ in record if source_of(package) == (source, version)]
        if not packages:
            yield (f"its build record names no package of the runtime {source} {version}, whose "
                   f"library the link loaded")
            continue
        given = [licence.get("expression") or licence.get("license", {}).get("id")
                 for licence in runtime.get("licenses", [])]
        expected = set()
        for package in packages:
            copyright = Path("/usr/share/doc", package.split(":")[0], "copyright")
            try:
                expected.add(notices.runtime_license(runtimes.Runtime(
                    source, [version], [package], copyright)))
            except (notices.Lacking, OSError) as lacking:
                yield f"the licence of {source} {version} cannot be checked: {lacking}"
        if expected and not set(given) & expected:
            yield (f"its bill of materials gives the runtime {source} {version} the licence "
                   f"{' AND '.join(given) or 'none'}, where its copyright file gives "
                   f"{' or '.join(sorted(expected))}")


def artifact_faults(packages, path):
    """Every fault of one artifact, each a line."""
    kind = artifact_kind(path.name)
    for beside in BESIDE:
        if not path.with_name(path.name + beside).is_file():
            yield f"has no {path.name}{beside} beside it"
    bom_file = path.with_name(f"{path.name}.cdx.json")
    if not bom_file.is_file():
        return
    try:
        bom = json.loads(bom_file.read_text())
        subject = bom["metadata"]["component"]
        archive_time = archive_time_of(bom)
    except (ValueError, KeyError, IndexError, TypeError):
        yield f"{bom_file.name} is no bill of materials of the packing program's"
        return
    except Fault as fault:
        yield str(fault)
        return
    data = path.read_bytes()
    hashes = {entry.get("alg"): entry.get("content") for entry in subject.get("hashes", [])}
    wanted = {"SHA-256": hashlib.sha256(data).hexdigest(),
              "SHA-512": hashlib.sha512(data).hexdigest()}
    if subject.get("name") != path.name or hashes != wanted:
        yield f"{bom_file.name} does not give its name and hashes"
    yield from (f"entries {fault}" for fault in entry_faults(kind, ENTRIES[kind](path),
                                                             archive_time))
    yield from runtime_faults(kind, path, bom)


def faults(packages):
    """Every fault of the release in the folder packages, each a line that
    begins with the file it is of."""
    packages = Path(packages)
    if not packages.is_dir():
        return [f"{packages}: is no folder of artifacts"]
    found = list(checksum_faults(packages))
    artifacts = sorted(path for path in packages.iterdir()
                       if path.is_file() and artifact_kind(path.name))
    if not artifacts:
        found.append(f"{packages}: holds no artifact")
    for bom in sorted(packages.glob("*.cdx.json")):
        if not (packages / bom.name[:-len(".cdx.json")]).is_file():
            found.append(f"{bom.name}: describes {bom.name[:-len('.cdx.json')]}, which is not "
                         f"beside it")
    for path in artifacts:
        try:
            found += [f"{path.name}: {fault}" for fault in artifact_faults(packages, path)]
        except (Fault, Stop, tarfile.TarError, zipfile.BadZipFile, ValueError) as fault:
            found.append(f"{path.name}: cannot be read: {fault}")
    return found


def refuse_faults(packages):
    """Stops, in one line that names each fault, where the release in the
    folder packages has any."""
    found = faults(packages)
    if found:
        raise Stop(f"{packages} fails the release check (tools/check-release names each fault "
                   f"on a line): {'; '.join(found)}")


def main(arguments=None):
    arguments = sys.argv[1:] if arguments is None else arguments
    if arguments in (["--help"], ["-h"]):
        print(__doc__)
        return 0
    if len(arguments) != 1 or arguments[0].startswith("-"):
        print(f"usage: {__doc__.split(chr(10) * 2)[1].strip()}", file=sys.stderr)
        return 2
    packages = Path(arguments[0])
    found = faults(packages)
    for fault in found:
        print(f"check-release: {fault}", file=sys.stderr)
    if found:
        return 1
    count = sum(1 for path in packages.iterdir() if path.is_file() and artifact_kind(path.name))
    print(f"check-release: {packages}: {count} artifacts, every check passed")
    return 0
