#!/usr/bin/env python3
"""Tests of the program as it is installed, packaged and released.

    package_test.py --build DIR --source DIR --version X.Y.Z [--static-runtime]
                    [--debian-arch NAME --rpm-arch NAME --readelf READELF
                     --elf-machine WORD --elf-data little|big --elf-flag WORD]
                    [--line-end lf|crlf] [--group CLASS] -- [EMULATOR...]

The build DIR is configured and built. Install puts it under a new prefix with
`cmake --install`; Archive packs its .tar.gz or .zip, Debian its .deb and Rpm
its .rpm with `cpack`, which hands the install to the packing program. Each
then lists what landed and runs the program found there, through EMULATOR if
one is given (for the Windows build, `wine`). Copyright (Linux) and Notices
(Windows) hold what the artifacts say of the runtimes that a program built
with --static-runtime carries against the build machine's package database.
Release checks the source tree's changelog, the time the archives' files
carry and how cpack is asked for formats. CRLF as the line end marks the
Windows build. A Linux build names its
target as Debian and rpm do (no rpm name: no .rpm), and as `readelf -h`
describes its programs: the word that ends the Machine line, the byte order
of the Data line, and a word that the Flags line must hold.

Every case reads the build through one fixture, Build, which main() makes
from the command line and the facts configure wrote. Every packing clears
the releaser's keys, runs the packing as another user where it is to be
far from a release machine, and ends with tools/check-release on what it
made. A tool that a case needs, missing, skips it naming the Debian package
to install, or fails it under CI=true.
"""

import argparse
import base64
import calendar
import difflib
import email.utils
import functools
import gzip
import io
import json
import os
import platform
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile
from dataclasses import dataclass
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree

from console_test import (  # noqa: E402
    IN_CI,
    TIMEOUT,
    add_target_arguments,
    parse_target_arguments,
    printout,
    require,
    run_cases,
)

sys.path.append(str(Path(__file__).resolve().parent.parent / "packaging"))
import keys  # noqa: E402  (the releaser's keys, which every packing here leaves out)
import names  # noqa: E402  (the artifacts' file names)

# The time the files in an archive are to carry, given to cpack: later than
# any file of the build, so that a packer that only lowers later times to it
# leaves them with their own. (Before 2038, for rpm's 32-bit times.)
ARCHIVE_TIME = 2114380800  # 2037-01-01 00:00:00 UTC

MANUAL = "share/man/man1/eight-queens.1.gz"
CHANGELOG = "packaging/changelog"
# The packages' maintainer and packager: a role with an address, not a person.
MAINTAINER = r"^eight-queens maintainers <[^<>@\s]+@[^<>@\s]+>$"


NOTICES = "THIRD-PARTY-NOTICES.txt"
COPYRIGHT = "share/doc/eight-queens/copyright"
WASI_FILES = {"eight-queens.wasm", "eight-queens.html", "README.md", "LICENSE", NOTICES}


# The Debian package of each tool the cases run, to name where it is missing.
TOOL_PACKAGES = {
    "cpio": "cpio", "dpkg-deb": "dpkg", "dpkg-query": "dpkg", "dpkg-shlibdeps": "dpkg-dev",
    "git": "git", "gpg": "gpg", "groff": "groff-base", "lintian": "lintian",
    "msibuild": "msitools", "msiextract": "msitools", "msiinfo": "msitools", "node": "nodejs",
    "rpm": "rpm", "rpm2cpio": "rpm2cpio", "rpmbuild": "rpm", "rpmlint": "rpmlint",
    "unshare": "util-linux", "wixl": "wixl", "faketime": "faketime",
}
# How the packing program, cpack's script that runs it and the release
# checker say what they lack: a line that names the package to install.
LACKING = re.compile(r"(?m)^(?:[\w-]+: )?\s*(.*\binstall [\w.+-]+ \(Debian, Ubuntu\).*)$")


def require_tool(test, name, needed=IN_CI):
    """The path of the tool name; where it is missing, fails the case under
    CI and skips it elsewhere, naming the Debian package to install."""
    package = TOOL_PACKAGES.get(name, name)
    return require(test, shutil.which(name),
                   f"{name} is not installed: install {package} (Debian, Ubuntu)", needed)


def unsigned(env):
    """The environment env, with every setting of the releaser's keys set to
    nothing, which overrides what the build's cache holds: every packing of
    the tests is unsigned, whatever the releaser's environment holds."""
    return dict(env, **keys.unset())


@dataclass
class Build:
    """The build the cases check, as its command line names it, and the facts
    its configure wrote for the packing program (packing-facts.json): the one
    fixture every case reads."""

    folder: Path  # the build folder
    source: Path
    version: str
    cmake: str
    cpack: str
    emulator: list  # what runs the target's programs, if anything
    line_end: bytes
    static_runtime: bool
    wasi: bool
    installed_licence: str = "copyright"  # what a Unix install carries of the licences:
    # the copyright file, or LICENSE where the build cannot write it
    debian_arch: str = ""
    rpm_arch: str = ""
    readelf: str = ""
    elf_machine: str = ""
    elf_data: str = ""
    elf_flag: str = ""

    @property
    def windows(self):
        return self.line_end == b"\r\n"

    @functools.cached_property
    def facts(self):
        return json.loads((self.folder / "packing-facts.json").read_text())

    @property
    def summary(self):
        """The project's one-line description, as CMakeLists.txt gives it."""
        return self.facts["summary"]

    def assert_maintainer(self, test, value):
        """The packages' maintainer: the contact the build names, else the
        placeholder."""
        if self.facts["contact"]:
            test.assertEqual(value, self.facts["contact"])
        else:
            test.assertRegex(value, MAINTAINER)

    @property
    def publisher(self):
        """The authors, as the licence's copyright line names them."""
        return self.facts["vendor"]

    def installed_files(self):
        """What `cmake --install` installs."""
        if self.wasi:
            return WASI_FILES - {NOTICES}
        if self.windows:
            return {"eight-queens.exe", "README.md", "LICENSE"}
        documents = ("README.md", "changelog.gz", self.installed_licence)
        return {"bin/eight-queens", MANUAL,
                *(f"share/doc/eight-queens/{name}" for name in documents)}

    def packed_files(self):
        """What every artifact holds: the install, with what the packing adds
        to it, the notices of what a static program carries or the copyright
        file."""
        if self.wasi:
            return WASI_FILES
        if self.windows:
            return self.installed_files() | ({NOTICES} if self.static_runtime else set())
        return self.installed_files() | {COPYRIGHT}

    def program_in(self, folder):
        if self.wasi:
            return folder / "eight-queens.wasm"
        return folder / ("eight-queens.exe" if self.windows else "bin/eight-queens")

    def archive_format(self):
        """The build's archive: the .zip on Windows, else the .tar.gz."""
        return "zip" if self.windows else "tar.gz"

    def latest_release(self):
        """The version and the date of the changelog's first entry."""
        text = (self.source / CHANGELOG).read_text()
        version = re.match(r"eight-queens \(([^)]+)\) ", text).group(1)
        date = re.search(r"^ -- .+?>  (.+)$", text, re.MULTILINE).group(1)
        return version, email.utils.parsedate_to_datetime(date)

    def pack(self, format, folder, far_from_release=False, archive_time=ARCHIVE_TIME):
        """Packs the build in one format (as the packing program names it:
        tar.gz, deb, rpm, zip or msi) into folder with cpack, unsigned, its
        files dated archive_time (None: the time configure worked out), if
        asked by another user far from UTC with the users' umask; checks it
        with tools/check-release and returns the one artifact it made there.
        Where the packing lacks a tool, it skips the case (fails it under
        CI), naming the package to install."""
        env = unsigned({k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"})
        if archive_time is not None:
            env["SOURCE_DATE_EPOCH"] = str(archive_time)
        packer, command = {}, []
        if far_from_release:
            env["TZ"] = FAR_FROM_UTC
            packer["umask"] = USERS_UMASK
            command = another_user()
        command += [self.cpack, "--config", str(self.folder / "CPackConfig.cmake"),
                    "-B", str(folder), "-D", f"EIGHT_QUEENS_FORMATS={format}"]
        result = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT * 4,
                                env=env, **packer)
        said = result.stdout + result.stderr
        if result.returncode != 0:
            lacking = LACKING.search(said)
            if lacking and not IN_CI:
                raise unittest.SkipTest(f"the packing of the {format}: {lacking.group(1)}")
            raise AssertionError(f"{command} failed:\n{said}")
        made = [path for path in folder.iterdir()
                if path.is_file() and not path.name.endswith((".sha256", ".cdx.json"))]
        if len(made) != 1:
            raise AssertionError(f"cpack, asked for the {format}, made {made}")
        self.check_release(folder)
        return made[0]

    def check_release(self, folder):
        """Fails where tools/check-release finds a fault in what folder holds,
        with its lines."""
        result = subprocess.run([str(self.source / "tools/check-release"), str(folder)],
                                capture_output=True, text=True, timeout=TIMEOUT * 4)
        if result.returncode != 0:
            lacking = LACKING.search(result.stderr)
            if lacking and not IN_CI:
                raise unittest.SkipTest(f"the release check: {lacking.group(1)}")
            raise AssertionError(f"tools/check-release {folder} found:\n{result.stderr}")

    def linked_sources(self, test):
        """The Debian source package and version of each runtime library in the
        program's link map, and the package that owns the file, as the build
        machine's package database says: the source is the owner's, or the one
        its Built-Using field names, where the owner incorporates another's
        code."""
        dpkg_query = require_tool(test, "dpkg-query")
        link_map = (self.folder / "eight-queens.map").read_text(errors="replace")
        # GNU ld's map names each file it loaded; wasm-ld's, the file of each
        # piece it placed.
        loaded = re.findall(r"^LOAD (/\S+)$", link_map, re.M) or re.findall(
            r"^ +[-0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +(/[^:(\s]+)", link_map, re.M)
        libraries = WASI_RUNTIME_LIBRARIES if self.wasi else RUNTIME_LIBRARIES
        sources = {}
        for path in {Path(os.path.realpath(p)) for p in loaded}:
            source_name = libraries.get(path.name)
            if not source_name:
                continue
            owner = run_checked([dpkg_query, "--search", str(path)]).split(": ")[0]
            source, version, built_using = run_checked(
                [dpkg_query, "--show",
                 "--showformat=${source:Package}\t${source:Version}\t${Built-Using}",
                 owner]).split("\t")
            candidates = [(source, version), *re.findall(r"([^ ,]+) \(= ([^)]+)\)", built_using)]
            matching = [found for found in candidates if re.fullmatch(source_name, found[0])]
            test.assertTrue(matching, f"{owner}, which holds {path}, names no source "
                                      f"{source_name}")
            sources[path.name] = (*matching[-1], owner)
        return sources


def another_user():
    """The words that run a command as another user than the caller, in a
    user namespace of its own (as user and group 1000): what it makes is
    owned by that user, whose numbers an archive would record. Root's tar
    records root whatever it is told, so only another user shows whether
    the packing gives its entries their owners."""
    unshare = shutil.which("unshare")
    if not unshare:
        if IN_CI:
            raise AssertionError("unshare is not installed: install util-linux (Debian, Ubuntu)")
        raise unittest.SkipTest("unshare is not installed: install util-linux (Debian, Ubuntu)")
    words = [unshare, "--user", "--map-user=1000", "--map-group=1000"]
    tried = subprocess.run([*words, "id", "-u"], capture_output=True, text=True, timeout=TIMEOUT)
    if tried.stdout.strip() != "1000":
        reason = f"no user namespace can be made here: {tried.stderr.strip()}"
        if IN_CI:
            raise AssertionError(reason)
        raise unittest.SkipTest(reason)
    return words


def assert_lines_in(test, part, whole, what):
    """The lines of part stand together in whole, the spaces within each
    line aside; where they do not, fails with the lines that differ alone,
    against the stretch of whole that is most like part."""
    lines = lambda text: [" ".join(line.split()) for line in text.splitlines() if line.strip()]
    wanted, found = lines(part), lines(whole)
    count = len(wanted)
    if any(found[start:start + count] == wanted for start in range(len(found) - count + 1)):
        return
    matcher = difflib.SequenceMatcher(None, found, wanted, autojunk=False)
    first = next((block for block in matcher.get_matching_blocks() if block.size), None)
    start = max(0, first.a - first.b) if first else 0
    differ = [line for line in difflib.unified_diff(found[start:start + count], wanted,
                                                    "found", what, n=0, lineterm="")
              if not line.startswith("@@")]
    test.fail(f"{what} is not there whole; the lines that differ:\n" + "\n".join(differ))


def files_below(folder):
    return {path.relative_to(folder).as_posix() for path in folder.rglob("*") if path.is_file()}


def run_checked(command, **options):
    result = subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT * 4, **options)
    if result.returncode != 0:
        raise AssertionError(f"{command} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


# A packer whose surroundings are unlike a release machine's: a time zone far
# from UTC (POSIX's GMT-14 is 14 hours ahead of it), and the umask that many
# distributions give their users, which lets the group write.
FAR_FROM_UTC = "GMT-14"
USERS_UMASK = 0o002


class Checks(unittest.TestCase):
    build = None  # the Build, which main() makes
    lacking = None  # why what the class's cases share could not be made here

    @classmethod
    def setUpClass(cls):
        try:
            cls.prepare()
        except unittest.SkipTest as lacking:  # a tool missing, never under CI
            cls.lacking = str(lacking)

    @classmethod
    def prepare(cls):
        """Makes what the class's cases share, once before them."""

    def setUp(self):
        if self.lacking:
            self.skipTest(self.lacking)

    @classmethod
    def make_folder(cls):
        folder = tempfile.TemporaryDirectory()
        cls.addClassCleanup(folder.cleanup)
        return Path(folder.name)

    def assert_runs(self, program):
        result = subprocess.run(
            [*self.build.emulator, str(program)],
            stdin=subprocess.DEVNULL,
            capture_output=True,
            timeout=TIMEOUT,
        )
        self.assertEqual(result.stdout, printout(self.build.line_end))
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 0)

    def assert_times(self, times):
        """Every file in an archive carries the archive time."""
        self.assertTrue(times)
        for name, time in times.items():
            self.assertEqual(time, ARCHIVE_TIME, name)

    def assert_manual_renders(self, page):
        """The compressed page renders without a warning, and its header names
        this version."""
        groff = require_tool(self, "groff")
        source = gzip.decompress(page.read_bytes())
        header = source.decode().splitlines()[0]
        self.assertRegex(header, rf'^\.TH EIGHT-QUEENS 1 \S+ "eight-queens '
                                 rf'{re.escape(self.build.version)}" ')
        result = subprocess.run(
            [groff, "-man", "-ww", "-z"], input=source, capture_output=True, timeout=TIMEOUT
        )
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 0)


class Installed(Checks):
    """Checks of the files that `cmake --install` puts under a new prefix."""

    @classmethod
    def prepare(cls):
        cls.prefix = cls.make_folder()
        run_checked([cls.build.cmake, "--install", str(cls.build.folder), "--prefix",
                     str(cls.prefix)])


class Install(Installed):

    def test_installs_the_program_its_manual_and_documents_under_the_prefix(self):
        self.assertEqual(files_below(self.prefix), self.build.installed_files())
        self.assert_runs(self.build.program_in(self.prefix))

    def test_manual_page_renders_without_a_warning(self):
        if self.build.windows or self.build.wasi:
            self.skipTest("this build installs no manual page")
        self.assert_manual_renders(self.prefix / MANUAL)

    def test_program_is_built_for_the_target_machine_and_its_abi(self):
        build = self.build
        if not build.elf_machine:
            self.skipTest("no machine is named for this target's programs")
        header = run_checked([build.readelf, "-h", str(build.program_in(self.prefix))])
        field = dict(re.findall(r"^\s*(\w+):\s*(.*)$", header, re.MULTILINE))
        self.assertTrue(field["Machine"].endswith(build.elf_machine), field["Machine"])
        self.assertTrue(field["Data"].endswith(f", {build.elf_data} endian"), field["Data"])
        if build.elf_flag:
            self.assertIn(build.elf_flag, re.findall(r"[\w-]+", field["Flags"]), field["Flags"])


def unpack(archive, folder):
    """Unpacks the .tar.gz or .zip archive into folder; returns the names of
    the files it holds."""
    if archive.name.endswith(".zip"):
        with zipfile.ZipFile(archive) as contents:
            contents.extractall(folder)
            return [name for name in contents.namelist() if not name.endswith("/")]
    with tarfile.open(archive) as contents:
        # The "data" filter, where this Python has it, refuses anything that
        # would land outside the folder.
        contents.extractall(folder, **({"filter": "data"} if hasattr(tarfile, "data_filter")
                                       else {}))
        return [member.name for member in contents.getmembers() if member.isfile()]


class Unpacked(Checks):
    """Checks of the files an archive of the build holds, as cpack packed
    them."""

    @classmethod
    def prepare(cls):
        folder = cls.make_folder()
        archive = cls.build.pack(cls.build.archive_format(), folder)
        unpack(archive, folder / "unpacked")
        cls.root, = (folder / "unpacked").iterdir()


def entries(archive):
    """Each entry's name, owner (user and group, by number and by name, None
    where not recorded), mode and time (seconds since 1970 in UTC), in the
    archive's order."""
    if not archive.name.endswith(".zip"):
        with tarfile.open(archive) as contents:
            return [(member.name, (member.uid, member.gid, member.uname, member.gname),
                     member.mode, member.mtime) for member in contents]
    with zipfile.ZipFile(archive) as contents:
        # The DOS time carries no zone: read as UTC, as it is written.
        return [(info.filename, zip_owner(info), info.external_attr >> 16,
                 calendar.timegm(info.date_time + (0, 0, 0))) for info in contents.infolist()]


class Archive(Checks):
    """The .tar.gz, or on Windows the .zip, packed far from a release
    machine's surroundings, which must not show in it."""

    @classmethod
    def prepare(cls):
        cls.folder = cls.make_folder()
        cls.archive = cls.build.pack(cls.build.archive_format(), cls.folder,
                                     far_from_release=True)

    def entries(self):
        return entries(self.archive)

    def test_archive_holds_the_installed_files_and_a_program_that_runs(self):
        build = self.build
        if build.windows:
            top = names.windows_folder(build.version)
        elif build.wasi:
            top = names.browser_folder(build.version)
        elif build.debian_arch:
            top = names.linux_folder(build.version, build.debian_arch)
        else:
            top = f"{names.source_folder(build.version)}-{platform.system()}"
        self.assertEqual(self.archive.name, names.zip(build.version) if build.windows
                         else names.tar_gz(top))

        unpacked = self.make_folder()
        held = unpack(self.archive, unpacked)
        self.assertEqual(sorted(held), sorted(f"{top}/{name}" for name in build.packed_files()))
        self.assert_runs(build.program_in(unpacked / top))

    def test_entries_are_sorted_and_owned_by_root_or_no_one_whoever_packs_them(self):
        """Packed by another user, whose numbers and names the entries would
        carry if the packing let them."""
        entries = self.entries()
        held = [name for name, *_ in entries]
        self.assertEqual(held, sorted(held))
        for name, owner, mode, _ in entries:
            with self.subTest(name):
                self.assertIn(owner, [(0, 0, "root", "root"), None])
                self.assertEqual(mode & 0o022, 0, f"{mode:o}: others may write")

    def test_every_entry_carries_the_archive_time_in_utc(self):
        self.assert_times({name: time for name, _, _, time in self.entries()})

    def test_packed_with_no_time_given_the_files_and_the_program_carry_configures(self):
        """Where the packer sets no SOURCE_DATE_EPOCH, everything carries the
        archive time that configure worked out, the commit's, the Windows
        program's own time stamp too, which the staged install's strip would
        otherwise set to the clock's."""
        build = self.build
        archive = build.pack(build.archive_format(), self.make_folder(), archive_time=None)
        times = {name: time for name, _, _, time in entries(archive)}
        if build.windows:
            unpacked = self.make_folder()
            unpack(archive, unpacked)
            program = next(unpacked.rglob("eight-queens.exe")).read_bytes()
            header, = struct.unpack("<I", program[0x3C:0x40])  # where the PE header is
            times["the program's time stamp"], = struct.unpack("<I",
                                                               program[header + 8:header + 12])
        self.assertTrue(times)
        # A .zip's DOS time counts in steps of two seconds, Info-ZIP rounding up.
        step = 2 if build.windows else 1
        for name, time in times.items():
            self.assertIn(time - int(build.facts["archive_time"]), range(step), name)


def zip_owner(info):
    """The user and group that a .zip entry's Unix extra fields record, or
    None."""
    extra = info.extra
    while len(extra) >= 4:
        kind, size = struct.unpack("<HH", extra[:4])
        if kind in (0x7875, 0x7855, 0x5855):  # Info-ZIP's Unix fields, new and old
            return extra[4:4 + size]
        extra = extra[4 + size:]
    return None


def ar_members(archive):
    """The name, time, owner, group and mode of each member of an ar archive,
    such as a .deb, in its order."""
    data = archive.read_bytes()
    if not data.startswith(b"!<arch>\n"):
        raise AssertionError(f"{archive} is no ar archive")
    members, offset = [], 8
    while offset < len(data):
        header = data[offset:offset + 60].decode("ascii")
        name, time, owner, group, mode, size = (header[start:end].strip() for start, end in
                                                ((0, 16), (16, 28), (28, 34), (34, 40),
                                                 (40, 48), (48, 58)))
        members.append((name, int(time), int(owner), int(group), int(mode, 8)))
        offset += 60 + int(size) + int(size) % 2
    return members


class Debian(Checks):
    """The .deb, packed far from a release machine's surroundings: for a
    static program, one that depends on nothing, with lintian's override of
    a static program; for one linked with the shared runtimes, one that
    depends on what dpkg-shlibdeps finds it needs."""

    @classmethod
    def prepare(cls):
        cls.package = cls.build.pack("deb", cls.make_folder(), far_from_release=True)
        cls.root = cls.package.parent / "root"

    def setUp(self):
        super().setUp()
        self.dpkg_deb = require_tool(self, "dpkg-deb")
        if not self.root.exists():
            run_checked([self.dpkg_deb, "-x", str(self.package), str(self.root)])

    def test_package_holds_the_program_its_documents_and_a_static_programs_override(self):
        build = self.build
        self.assertEqual(self.package.name, names.deb(build.version, build.debian_arch))
        expected = {f"usr/{name}" for name in build.packed_files()}
        if build.static_runtime:
            expected.add("usr/share/lintian/overrides/eight-queens")
        self.assertEqual(files_below(self.root), expected)
        self.assert_runs(self.root / "usr/bin/eight-queens")
        self.assert_manual_renders(self.root / "usr" / MANUAL)

    def shared_libraries_depends(self):
        """What dpkg-shlibdeps says the packed program depends on, asked in a
        folder of its own as for a source package."""
        shlibdeps = require_tool(self, "dpkg-shlibdeps")
        work = self.make_folder()
        (work / "debian").mkdir()
        (work / "debian/control").write_text("")
        said = run_checked([shlibdeps, "-O", "-e", str(self.root / "usr/bin/eight-queens")],
                           cwd=work)
        return said.strip().partition("shlibs:Depends=")[2]

    def test_control_fields_describe_the_package_and_what_it_depends_on(self):
        build = self.build
        fields = run_checked([self.dpkg_deb, "--field", str(self.package)])
        field = dict(re.findall(r"^([\w-]+): (.*)$", fields, re.MULTILINE))
        for relation in ("Pre-Depends", "Recommends"):
            self.assertNotIn(relation, field)
        if build.static_runtime:
            self.assertNotIn("Depends", field)
        else:
            self.assertRegex(field.get("Depends", ""), r"(^|, )libc6 \(>= [^)]+\)(,|$)")
            self.assertRegex(field["Depends"], r"(^|, )libstdc\+\+6 \(>= [^)]+\)(,|$)")
            self.assertEqual(field["Depends"], self.shared_libraries_depends())
        self.assertEqual(field["Package"], "eight-queens")
        self.assertEqual(field["Version"], build.version)
        self.assertEqual(field["Architecture"], build.debian_arch)
        self.assertIn(field["Section"], ("misc", "math"))
        self.assertEqual(field["Priority"], "optional")
        self.build.assert_maintainer(self, field["Maintainer"])
        self.assertEqual(field.get("Homepage", ""), self.build.facts["homepage"])
        extended = re.search(r"^Description: .*\n((?: .*\n)+)", fields, re.MULTILINE).group(1)
        self.assertIn(len(extended.splitlines()), (2, 3))

    def test_every_file_carries_the_archive_time(self):
        files = subprocess.run(
            [self.dpkg_deb, "--fsys-tarfile", str(self.package)],
            capture_output=True, check=True, timeout=TIMEOUT,
        ).stdout
        with tarfile.open(fileobj=io.BytesIO(files)) as contents:
            self.assert_times({member.name: member.mtime for member in contents})

    def test_package_members_have_the_same_mode_owners_and_time_whoever_packs_them(self):
        self.assertEqual(
            ar_members(self.package),
            [(name, ARCHIVE_TIME, 0, 0, 0o100644)
             for name in ("debian-binary", "control.tar.gz", "data.tar.gz")],
        )

    def test_lintian_reports_nothing_even_pedantic_or_informational(self):
        lintian = require_tool(self, "lintian")
        with tempfile.TemporaryDirectory() as scratch:  # lintian leaves files in TMPDIR
            result = subprocess.run(
                [lintian, "--display-info", "--pedantic", "--fail-on",
                 "error,warning,info,pedantic", str(self.package)],
                capture_output=True, text=True, timeout=TIMEOUT * 4,
                env=dict(os.environ, TMPDIR=scratch),
            )
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")


class Rpm(Checks):
    """The .rpm, read with rpm's own tools, each asked to keep its database in
    a scratch folder: for a static program, one that requires nothing; for
    one linked with the shared runtimes, one that requires the libraries rpm
    finds it needs."""

    @classmethod
    def prepare(cls):
        cls.package = cls.build.pack("rpm", cls.make_folder())
        cls.database = cls.make_folder()

    def setUp(self):
        super().setUp()
        self.rpm = require_tool(self, "rpm")

    def query(self, *options):
        return run_checked(
            [self.rpm, "--dbpath", str(self.database), "-qp", *options, str(self.package)]
        )

    def test_package_holds_the_installed_files_and_owns_its_own_folder_alone(self):
        build = self.build
        self.assertEqual(self.package.name, names.rpm(build.version, build.rpm_arch))
        expected = {f"usr/{name}" for name in build.packed_files()}
        owned = {f"/{name}" for name in expected | {"usr/share/doc/eight-queens"}}
        self.assertEqual(set(self.query("--list").split()), owned)

        root = self.make_folder()
        payload = subprocess.run(
            [require_tool(self, "rpm2cpio"), str(self.package)],
            capture_output=True, check=True, timeout=TIMEOUT,
        ).stdout
        subprocess.run([require_tool(self, "cpio"), "-idm", "--quiet"], input=payload, cwd=root,
                       check=True, timeout=TIMEOUT)
        self.assertEqual(files_below(root), expected)
        self.assert_runs(root / "usr/bin/eight-queens")
        self.assert_manual_renders(root / "usr" / MANUAL)

        # As cpack stripped and compressed them, not again by rpm's own steps.
        installed = self.make_folder()
        run_checked([build.cmake, "--install", str(build.folder), "--prefix", str(installed / "usr"),
                     "--strip"])
        for name in (f"usr/{name}" for name in build.installed_files()):
            with self.subTest(name):
                self.assertEqual((root / name).read_bytes(), (installed / name).read_bytes())

    def test_header_describes_the_package_and_what_it_requires(self):
        build = self.build
        tags = ("NAME", "VERSION", "RELEASE", "ARCH", "LICENSE", "SUMMARY", "PACKAGER",
                "VENDOR", "URL", "BUILDHOST", "BUILDTIME")
        values = self.query("--queryformat", "\\n".join(f"%{{{tag}}}" for tag in tags))
        field = dict(zip(tags, values.split("\n")))
        self.assertEqual(field["NAME"], "eight-queens")
        self.assertEqual(field["VERSION"], build.version)
        self.assertEqual(field["RELEASE"], "1")
        self.assertEqual(field["ARCH"], build.rpm_arch)
        self.assertEqual(field["LICENSE"], RPM_LICENSE if build.static_runtime else "MIT")
        self.assertEqual(field["SUMMARY"], build.summary)
        self.build.assert_maintainer(self, field["PACKAGER"])
        self.assertEqual(field["URL"], self.build.facts["homepage"] or "(none)")
        self.assertEqual(field["VENDOR"], build.publisher)
        self.assertEqual(field["BUILDHOST"], "localhost")
        self.assertEqual(int(field["BUILDTIME"]), ARCHIVE_TIME)

        description = self.query("--queryformat", "%{DESCRIPTION}")
        self.assertIn(len(description.splitlines()), (2, 3))
        self.assertTrue(description.startswith("eight-queens places eight queens"), description)
        changelog = self.query("--changelog")
        self.assertRegex(changelog.splitlines()[0], rf" - {re.escape(build.version)}-1$")
        requirements = [line for line in self.query("--requires").split("\n")
                        if line and not line.startswith("rpmlib(")]
        if build.static_runtime:
            self.assertEqual(requirements, [])
        else:
            for library in ("libc.so.6", "libstdc++.so.6"):
                self.assertTrue(any(line.startswith(library) for line in requirements),
                                f"{library} is not required: {requirements}")

    def test_every_file_carries_the_archive_time(self):
        listing = self.query("--queryformat", "[%{FILENAMES} %{FILEMTIMES}\\n]")
        self.assert_times(
            {name: int(time) for name, time in (line.split() for line in listing.splitlines())}
        )

    def test_rpmlint_with_the_project_settings_reports_nothing(self):
        rpmlint = require_tool(self, "rpmlint")
        # With a home of its own: rpmlint keeps a package database and a
        # spelling dictionary there, and would read the user's settings.
        home = self.make_folder()
        env = {k: v for k, v in os.environ.items() if k != "XDG_CONFIG_HOME"}
        # Packed unsigned, as every packing of the tests is: rpm, which
        # rpmlint asks, needs no key to know. A build that names no home page
        # packs no URL tag, which rpmlint is then told of; given for a package
        # with its URL, the filter would be unused, an error.
        settings = ["--config", str(self.build.source / "packaging/rpm/rpmlint.toml")]
        if not self.build.facts["homepage"]:
            settings += ["--rpmlintrc",
                         str(self.build.source / "packaging/rpm/no-home-page.rpmlintrc")]
        result = subprocess.run(
            [rpmlint, "--strict", *settings, str(self.package)],
            capture_output=True, text=True, timeout=TIMEOUT * 4, env=dict(env, HOME=str(home)),
        )
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertRegex(result.stdout, r" 0 errors, 0 warnings")


# A library file that a static program links, and the Debian source package
# whose code it holds.
RUNTIME_LIBRARIES = {"libc.a": "glibc", "libstdc++.a": r"gcc-\d+", "libmingwex.a": "mingw-w64"}
WASI_RUNTIME_LIBRARIES = {"libc.a": "wasi-libc", "libc++.a": r"llvm-toolchain-\d+",
                          "libclang_rt.builtins-wasm32.a": r"llvm-toolchain-\d+"}
LINUX_RUNTIMES = {  # by source family: their licence, as an SPDX expression
    "glibc": "LGPL-2.1-or-later",
    "gcc": "GPL-3.0-or-later WITH GCC-exception-3.1",
}
RPM_LICENSE = "MIT AND LGPL-2.1-or-later AND GPL-3.0-or-later WITH GCC-exception-3.1"


def family(source):
    """A source package's name without the version some carry, as in gcc-12."""
    return re.sub(r"-\d+$", "", source)


def words(text):
    return " ".join(text.split())


def deb822(text):
    """The paragraphs of a file in Debian's control-file syntax, as dicts of
    fields whose values keep their lines, the continuations' leading space
    removed; fails where the syntax breaks."""
    paragraphs = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields, name = {}, None
        for line in block.split("\n"):
            if line[:1] in (" ", "\t") and name:
                fields[name] += "\n" + ("" if line.strip() == "." else line[1:])
                continue
            found = re.fullmatch(r"([!-9;-~][!-9;-~]*):[ \t]*(.*)", line)
            if not found or found.group(1) in fields:
                raise AssertionError(f"not a field, a continuation or a blank line: {line!r}")
            name = found.group(1)
            fields[name] = found.group(2)
        paragraphs.append(fields)
    return paragraphs


def made_from(source, version):
    """How the notices name the source package and version a runtime is
    built from."""
    return rf"source package {re.escape(source)}, version {re.escape(version)}(?=[ ,])"


class Copyright(Unpacked):
    """What the Linux packages say of the runtimes linked into the program,
    held against the build machine's package database. A program linked with
    the shared runtimes claims none."""

    def copyright(self):
        return deb822((self.root / COPYRIGHT).read_text())

    def test_copyright_file_is_in_debians_format_with_a_licence_for_each_name(self):
        header, *paragraphs = self.copyright()
        self.assertEqual(header["Format"],
                         "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        self.assertEqual(header["Upstream-Name"], "eight-queens")
        given = [p["License"].partition("\n") for p in paragraphs if set(p) == {"License"}]
        for name, _, text in given:
            self.assertTrue(text.strip(), f"the licence {name} without its text")
        for paragraph in paragraphs:
            if set(paragraph) == {"License"}:
                continue
            self.assertEqual(set(paragraph) - {"Comment"}, {"Files", "Copyright", "License"})
            self.assertIn(paragraph["License"], [name for name, _, _ in given],
                          "a licence named but not given")

    def test_copyright_names_each_runtime_with_its_source_version_and_licence(self):
        paragraphs = self.copyright()[1:]
        runtimes = [p for p in paragraphs if p.get("Files", "*") != "*"]
        if not self.build.static_runtime:
            self.assertEqual(runtimes, [], "a program linked with the shared runtimes carries none")
            return
        sources = self.build.linked_sources(self)
        self.assertEqual({family(source) for source, *_ in sources.values()},
                         set(LINUX_RUNTIMES))
        licences = {p["License"].split("\n")[0]: p["License"] for p in paragraphs
                    if set(p) == {"License"}}
        self.assertEqual(len(runtimes), 2, [p["Files"] for p in runtimes])
        for library, (source, version, owner) in sorted(sources.items()):
            with self.subTest(library):
                licence = LINUX_RUNTIMES[family(source)]
                stanza, = [p for p in runtimes if p["License"] == licence]
                self.assertRegex(words(stanza["Comment"]), made_from(source, version))
                self.assertRegex(stanza["Copyright"], r"^\d{4}.* Free Software Foundation, Inc\.$")
                if source == "glibc":  # and the library's further notices, from its own file
                    notices = Path("/usr/share/doc", owner.split(":")[0], "copyright")
                    assert_lines_in(self, notices.read_text(), stanza["Comment"], str(notices))
        lgpl = Path("/usr/share/common-licenses/LGPL-2.1")
        assert_lines_in(self, lgpl.read_text(), licences["LGPL-2.1-or-later"], str(lgpl))
        self.assertIn("GCC RUNTIME LIBRARY EXCEPTION",
                      licences["GPL-3.0-or-later WITH GCC-exception-3.1"])

    def test_deb_and_rpm_fields_name_what_the_program_carries(self):
        """The .deb's Built-Using names the C library linked in, and the .rpm's
        licence every licence the program is under (there is no .rpm for a
        machine that rpm does not name)."""
        build = self.build
        package = build.pack("deb", self.make_folder())
        fields = run_checked([require_tool(self, "dpkg-deb"), "--field", str(package)])
        built_using = re.findall(r"^Built-Using: (.*)$", fields, re.MULTILINE)
        if build.static_runtime:
            _, version, _ = build.linked_sources(self)["libc.a"]
            self.assertEqual(built_using, [f"glibc (= {version})"])
        else:
            self.assertEqual(built_using, [])
        if not build.rpm_arch:
            return
        package = build.pack("rpm", self.make_folder())
        database = self.make_folder()
        licence = run_checked([require_tool(self, "rpm"), "--dbpath", str(database), "-qp",
                               "--queryformat", "%{LICENSE}", str(package)])
        self.assertEqual(licence, RPM_LICENSE if build.static_runtime else "MIT")


def assert_names_each_runtime(test, text, families):
    """The notices' text names the source package and version of each
    runtime in the link map, which come from these families alone."""
    sources = test.build.linked_sources(test)
    test.assertEqual({family(source) for source, *_ in sources.values()}, families)
    for library, (source, version, _) in sources.items():
        with test.subTest(library):
            test.assertRegex(text, made_from(source, version))


class Notices(Unpacked):
    """What the Windows program's notices say of the runtimes linked into it,
    held against the build machine's package database."""

    def test_notices_give_each_runtime_its_version_and_licence_in_windows_line_ends(self):
        raw = (self.root / NOTICES).read_bytes()
        self.assertNotIn(b"\n", raw.replace(b"\r\n", b""), "a line end other than CRLF")
        text = words(raw.decode())
        assert_names_each_runtime(self, text, {"gcc", "mingw-w64"})
        for notice in ("License: ZPL-2.1", "Files: mingw-w64-libraries/winpthreads/*",
                       "GPL-3.0-or-later WITH GCC-exception-3.1", "GCC RUNTIME LIBRARY EXCEPTION"):
            self.assertIn(notice, text)


def wasm_imports(test, module):
    """The module, name and kind of each import of a WebAssembly module, as
    Node.js's WebAssembly.Module.imports gives them."""
    node = require_tool(test, "node")
    script = ("const bytes = require('fs').readFileSync(0);"
              "console.log(JSON.stringify(WebAssembly.Module.imports(new WebAssembly.Module(bytes))))")
    found = subprocess.run([node, "-e", script], input=module, capture_output=True, check=True,
                           timeout=TIMEOUT).stdout
    return [(entry["module"], entry["name"], entry["kind"]) for entry in json.loads(found)]


class WebAssembly(Unpacked):
    """The WebAssembly module and its page: one module, the same bytes
    everywhere, asking only for WASI; and the notices of what they carry,
    held against the build machine's package database and npm's lockfile."""

    def test_the_module_imports_only_wasi_and_is_the_one_the_page_holds(self):
        module = (self.root / "eight-queens.wasm").read_bytes()
        self.assertEqual(module, next(self.build.folder.glob("eight-queens.wasm")).read_bytes())
        imports = wasm_imports(self, module)
        self.assertTrue(imports)
        self.assertEqual({(space, kind) for space, _, kind in imports},
                         {("wasi_snapshot_preview1", "function")})
        page = (self.root / "eight-queens.html").read_text()
        held = re.findall(r'const PROGRAM = "([A-Za-z0-9+/=]+)";', page)
        self.assertEqual([base64.b64decode(text) for text in held], [module])

    def test_notices_give_each_runtime_and_the_terminal_library_their_versions_and_licences(self):
        raw = (self.root / NOTICES).read_text()
        text = words(raw)
        assert_names_each_runtime(self, text, {"wasi-libc", "llvm-toolchain"})
        self.assertIn("LLVM Exceptions to the Apache 2.0 License", text)
        apache = Path("/usr/share/common-licenses/Apache-2.0")
        assert_lines_in(self, apache.read_text(), raw, str(apache))
        lock = json.loads((self.build.source / "web/package-lock.json").read_text())
        terminal = lock["packages"]["node_modules/@xterm/xterm"]
        self.assertIn(f"npm package @xterm/xterm, version {terminal['version']}, under the "
                      f"{terminal['license']} licence", text)
        self.assertIn("The xterm.js authors", text)


# Written once, and never to change: Windows knows every version of the
# program by it, and an installer replaces the versions that share it.
UPGRADE_CODE = "{1E107624-8CEC-4052-B737-D58DA56D8E7E}"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"


class Installer(Checks):
    """The Windows installer, read back with msitools and installed, upgraded
    over and uninstalled by Wine's msiexec in the build's own Wine prefix."""

    @classmethod
    def prepare(cls):
        cls.folder = cls.make_folder()
        cls.package = cls.build.pack("msi", cls.folder)

    def setUp(self):
        super().setUp()
        self.msiinfo = require_tool(self, "msiinfo")
        if "WINEPREFIX" not in os.environ:
            self.fail("WINEPREFIX must name the build's Wine prefix")
        self.drive_c = Path(os.environ["WINEPREFIX"]) / "drive_c"
        # Wine's menu builder would write desktop entries into the home folder.
        overrides = [os.environ.get("WINEDLLOVERRIDES", ""), "winemenubuilder.exe=d"]
        self.env = dict(os.environ, WINEDLLOVERRIDES=";".join(filter(None, overrides)))

    def table(self, package, name):
        """The rows of one table of an .msi, as lists of columns."""
        text = run_checked([self.msiinfo, "export", str(package), name])
        return [line.split("\t") for line in text.splitlines()[3:]]

    def properties(self, package):
        return dict(row[:2] for row in self.table(package, "Property"))

    def wine(self, *command):
        run_checked([*self.build.emulator, *command], cwd=self.folder, env=self.env)

    def wine_status(self, *command):
        """Runs a command that may fail; returns its result."""
        return subprocess.run(
            [*self.build.emulator, *command], capture_output=True, text=True,
            timeout=TIMEOUT * 4,
            cwd=self.folder, env=self.env,
        )

    def uninstall_entry(self, product_code):
        """The entry in the list of installed programs, or None."""
        result = self.wine_status("reg", "query", rf"{UNINSTALL_KEY}\{product_code}")
        if result.returncode != 0:
            return None
        # "    DisplayName    REG_SZ    eight-queens", one value to a line
        value = re.compile(r"^[ \t]+(\w+)[ \t]+REG_\w+[ \t]*(.*?)[ \t]*$", re.MULTILINE)
        return dict(value.findall(result.stdout))

    def installed_folder(self):
        # 32-bit programs go into Program Files (x86) on 64-bit Windows.
        wow64 = (self.drive_c / "windows/syswow64").is_dir()
        return self.drive_c / ("Program Files (x86)" if wow64 else "Program Files") / "eight-queens"

    def shortcuts(self):
        start_menus = [self.drive_c / "ProgramData", *self.drive_c.glob("users/*/AppData/Roaming")]
        programs = "Microsoft/Windows/Start Menu/Programs/eight-queens.lnk"
        return [path for path in (menu / programs for menu in start_menus) if path.exists()]

    def test_installer_names_the_product_its_version_publisher_and_upgrade_code(self):
        build = self.build
        self.assertEqual(self.package.name, names.msi(build.version))
        field = self.properties(self.package)
        self.assertEqual(field["ProductName"], "eight-queens")
        self.assertEqual(field["ProductVersion"], build.version)
        self.assertEqual(field["Manufacturer"], build.publisher)
        self.assertEqual(field["UpgradeCode"], UPGRADE_CODE)
        self.assertEqual(field["ALLUSERS"], "1")  # per machine
        self.assertNotIn(field["ProductCode"], (UPGRADE_CODE, ""))
        summary = run_checked([self.msiinfo, "suminfo", str(self.package)])
        self.assertIn("Template: Intel;1033\n", summary)  # a 32-bit package
        files = {row[2] for row in self.table(self.package, "File")}
        self.assertEqual(files, build.packed_files())

    def test_installs_replaces_an_older_version_and_uninstalls_without_a_trace(self):
        build = self.build
        # An older version of the same product: the installer's own tables
        # with a lower version and product and package codes of their own.
        older = self.folder / "older.msi"
        shutil.copyfile(self.package, older)
        older_code = "{00000000-0000-4000-8000-000000000090}"
        older_package_code = "{00000000-0000-4000-8000-000000000091}"
        update = "UPDATE Property SET Value = '{}' WHERE Property = '{}'"
        run_checked([require_tool(self, "msibuild"), str(older),
                     "-q", update.format("0.9.0", "ProductVersion"),
                     "-q", update.format(older_code, "ProductCode"),
                     "-s", build.summary, build.publisher, "Intel;1033", older_package_code])
        code = self.properties(self.package)["ProductCode"]
        for product in (older_code, code):
            self.addCleanup(self.wine_status, "msiexec", "/x", product, "/qn")

        self.wine("msiexec", "/i", older.name, "/qn")
        self.assertEqual(self.uninstall_entry(older_code)["DisplayVersion"], "0.9.0")
        self.wine("msiexec", "/i", self.package.name, "/qn")
        self.assertIsNone(self.uninstall_entry(older_code), "the older version is still installed")

        folder = self.installed_folder()
        self.assertEqual(files_below(folder), build.packed_files())
        self.assert_runs(folder / "eight-queens.exe")
        entry = self.uninstall_entry(code)
        self.assertEqual(
            (entry["DisplayName"], entry["DisplayVersion"], entry["Publisher"]),
            ("eight-queens", build.version, build.publisher),
        )
        shortcuts = self.shortcuts()
        self.assertEqual(len(shortcuts), 1, shortcuts)
        shortcut = shortcuts[0].read_bytes()
        target = "C:\\" + "\\".join(folder.relative_to(self.drive_c).parts + ("eight-queens.exe",))
        self.assertIn(target.encode(), shortcut)
        self.assertIn(build.summary.encode("utf-16-le"), shortcut)

        self.wine("msiexec", "/x", self.package.name, "/qn")
        self.assertFalse(folder.exists(), "the program's folder is left")
        self.assertEqual(self.shortcuts(), [])
        self.assertIsNone(self.uninstall_entry(code))
        key = self.wine_status("reg", "query", r"HKLM\Software\eight-queens")
        self.assertNotEqual(key.returncode, 0, "the program's registry key is left")


def configure(cmake, source, build, *options, env=None):
    """Configures source anew into build, without the tests; returns the
    facts it wrote for the packing program."""
    run_checked([cmake, "-S", str(source), "-B", str(build), "-G", "Ninja", "-DBUILD_TESTING=OFF",
                 *options], env=env)
    return json.loads((build / "packing-facts.json").read_text())


def written_commit(source):
    """The commit and its time, as git archive wrote them into a source
    archive's cmake/commit.txt, or None in a checkout, where it is not
    filled in."""
    text = (source / "cmake/commit.txt").read_text().strip()
    found = re.fullmatch(r"([0-9a-f]{40,64}) ([0-9]+)", text)
    return (found.group(1), int(found.group(2))) if found else None


class Release(Checks):
    def test_changelog_names_the_project_version_in_its_latest_entry(self):
        version, _ = self.build.latest_release()
        self.assertEqual(version, self.build.version,
                         f"{CHANGELOG} has no entry for {self.build.version} at the top")

    def test_archive_times_come_from_the_caller_else_the_commit_else_the_latest_release(self):
        """Configures the release build anew and reads the time that cpack will
        give the archived files, and the manual page's date. Without git, the
        commit is the one a source archive's cmake/commit.txt names."""
        source = self.build.source
        _, released = self.build.latest_release()
        day = released.strftime("%Y-%m-%d")
        written = written_commit(source)
        without_git = written[1] if written else int(released.timestamp())
        cases = [
            ("without git", {}, ["-DCMAKE_DISABLE_FIND_PACKAGE_Git=ON"], without_git),
            ("set by the caller", {"SOURCE_DATE_EPOCH": "1234567890"}, [], 1234567890),
        ]
        git = shutil.which("git")
        if git and (source / ".git").exists():
            commit = run_checked([git, "-C", str(source), "log", "-1", "--format=%ct"])
            cases.append(("from git", {}, [], int(commit)))
        for name, environment, options, epoch in cases:
            with self.subTest(name):
                build = self.make_folder()
                env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
                env.update(environment)
                facts = configure(self.build.cmake, source, build, *options, env=env)
                self.assertEqual(facts["archive_time"], str(epoch))
                header = (build / "eight-queens.1").read_text().splitlines()[0]
                self.assertTrue(header.startswith(f".TH EIGHT-QUEENS 1 {day} "), header)

    def test_a_home_page_or_contact_no_package_field_takes_stops_configure(self):
        cases = [
            # (what, setting, its value, or None for a value that configures)
            ("a home page with a space", "HOMEPAGE", "https://example.org/eight queens/"),
            ("a home page that is no address", "HOMEPAGE", "example.org"),
            ("a contact without a name", "CONTACT", "<releases@example.org>"),
            ("two contacts", "CONTACT", "A <a@example.org>, B <b@example.org>"),
            ("a mail host that is an IP address", "CONTACT", "A <a@127.0.0.1>"),
            ("a mail host of localhost", "CONTACT", "A <a@localhost>"),
            ("a mail host in localdomain", "CONTACT", "A <a@mail.localdomain>"),
            ("a mail host with no domain", "CONTACT", "A <a@example>"),
        ]
        for what, setting, value in cases:
            with self.subTest(what):
                result = subprocess.run(
                    [self.build.cmake, "-S", str(self.build.source), "-B", str(self.make_folder()),
                     "-G", "Ninja", "-DBUILD_TESTING=OFF", f"-DEIGHT_QUEENS_{setting}={value}"],
                    capture_output=True, text=True, timeout=TIMEOUT * 4)
                said = " ".join(result.stderr.split())  # CMake wraps its messages
                self.assertNotEqual(result.returncode, 0, what)
                self.assertIn(f"EIGHT_QUEENS_{setting} is", said)
                self.assertIn(value, said)
        facts = configure(self.build.cmake, self.build.source, self.make_folder(),
                          "-DEIGHT_QUEENS_HOMEPAGE=https://example.org/eight-queens/",
                          "-DEIGHT_QUEENS_CONTACT=Ada Lovelace <ada@mail.example.org>")
        self.assertEqual((facts["homepage"], facts["contact"]),
                         ("https://example.org/eight-queens/", "Ada Lovelace <ada@mail.example.org>"))

    def test_cpack_packs_with_the_packing_program_alone_and_the_formats_the_build_has(self):
        """CPack's own generators would pack its own idea of the artifacts, and
        a format the build has not would be a wrong one: both stop cpack."""
        config = str(self.build.folder / "CPackConfig.cmake")
        for name, options, words in (
            ("a generator of CPack's own", ["-G", "TGZ"], r"External generator, not TGZ"),
            ("a format the build does not pack", ["-D", "EIGHT_QUEENS_FORMATS=msi"],
             r"this build packs .*, not msi"),
        ):
            with self.subTest(name):
                folder = self.make_folder()
                result = subprocess.run([self.build.cpack, "--config", config, "-B", str(folder),
                                         *options], capture_output=True, text=True,
                                        timeout=TIMEOUT * 4, env=unsigned(os.environ))
                self.assertNotEqual(result.returncode, 0)
                self.assertRegex(result.stdout + result.stderr, words)
                self.assertEqual([p.name for p in folder.iterdir() if p.is_file()], [])


class SourceArchive(Checks):
    """The source archive of the commit, made by the packaging's own script
    from the source tree and from a clone whose packer's git settings would
    change its bytes if they could."""

    def test_holds_the_commits_tree_with_its_modes_the_same_whoever_packs_it(self):
        git = require_tool(self, "git")
        source, version = self.build.source, self.build.version
        if not (source / ".git").exists():
            self.skipTest("the source tree is no git checkout")
        clone = self.make_folder() / "clone"
        run_checked([git, "clone", "-q", str(source), str(clone)])
        # What a packer's own settings might say, given as git reads them.
        settings = {"core.autocrlf": "true", "core.eol": "crlf", "tar.umask": "0002"}
        hostile = dict(os.environ, GIT_CONFIG_COUNT=str(len(settings)))
        for index, (key, value) in enumerate(settings.items()):
            hostile.update({f"GIT_CONFIG_KEY_{index}": key, f"GIT_CONFIG_VALUE_{index}": value})
        archives = []
        for tree, env in ((source, os.environ), (clone, hostile)):
            packages = self.make_folder()
            # -B: no byte code is written into the source tree.
            run_checked([sys.executable, "-B", str(source / "packaging/sources.py"), "archive",
                         "--source", str(tree), "--version", version, "--packages", str(packages)],
                        env=env, umask=USERS_UMASK)
            archives.append(packages / "sources" / names.source_archive(version))
        self.assertEqual(archives[0].read_bytes(), archives[1].read_bytes())
        self.assertEqual(archives[0].read_bytes()[4:8], b"\0\0\0\0", "a time in the gzip header")
        commit = run_checked([git, "-C", str(clone), "log", "-1", "--format=%H %ct"]).strip()
        tree = {}
        for line in run_checked([git, "-C", str(clone), "ls-tree", "-r", "HEAD"]).splitlines():
            mode, _, blob, path = line.split(maxsplit=3)
            tree[f"eight-queens-{version}/{path}"] = (int(mode, 8), blob)
        with tarfile.open(archives[0]) as contents:
            files = {member.name: member for member in contents if member.isfile()}
            self.assertEqual(set(files), set(tree))
            for name, member in files.items():
                mode, blob = tree[name]
                data = contents.extractfile(member).read()
                self.assertEqual(member.mode, mode & 0o777, name)
                if name.endswith("/cmake/commit.txt"):  # written in by git archive
                    self.assertEqual(data.decode().strip(), commit)
                    continue
                found = subprocess.run([git, "-C", str(clone), "hash-object", "--stdin"], input=data,
                                       capture_output=True, check=True, timeout=TIMEOUT).stdout
                self.assertEqual(found.decode().strip(), blob, name)

        # Configured from the archive, which has no git, the build still names
        # the commit and takes its time.
        unpacked = self.make_folder()
        unpack(archives[0], unpacked)
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        facts = configure(self.build.cmake, unpacked / f"eight-queens-{version}",
                          self.make_folder(), env=env)
        self.assertEqual(f"{facts['commit']} {facts['archive_time']}", commit)


def add_build_arguments(parser):
    """The options that name the build: its folder, its source and version,
    the cmake and cpack that made it, and whether it is the WebAssembly one."""
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--cpack", default="cpack")
    parser.add_argument("--wasi", action="store_true",
                        help="the WebAssembly build: a WASI module and its page")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_build_arguments(parser)
    parser.add_argument("--static-runtime", action="store_true",
                        help="the program carries the C and C++ runtimes")
    parser.add_argument("--installed-licence", choices=("copyright", "LICENSE"),
                        default="copyright",
                        help="what a Unix install carries of the licences: the copyright file, "
                             "or LICENSE where the build cannot write it")
    for name in ("debian-arch", "rpm-arch", "readelf", "elf-machine", "elf-data", "elf-flag"):
        parser.add_argument(f"--{name}", default="")
    add_target_arguments(parser, "emulator", "what runs the target's programs, if anything")
    options, emulator, line_end = parse_target_arguments(parser, "emulator")
    Checks.build = Build(
        options.build, options.source, options.version, options.cmake, options.cpack, emulator,
        line_end, options.static_runtime, options.wasi, options.installed_licence,
        options.debian_arch, options.rpm_arch, options.readelf, options.elf_machine,
        options.elf_data, options.elf_flag)
    return run_cases(sys.modules[__name__], options.group)


if __name__ == "__main__":
    sys.exit(main())
