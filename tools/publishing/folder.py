"""The release folder, OUT, and its index: every release the tool has
published, each as it was published, and the files that describe the
newest, which a publish replaces all together with one rename.

    OUT/VERSION/                  each version's files, never changed once published
    OUT/debian/pool/...           every .deb of every version
    OUT/rpm/BASEARCH/*.rpm        every .rpm of every version
    OUT/index.html, ...           links into .publish/current, as are
    OUT/debian/dists              the apt repository's indices, and
    OUT/rpm/BASEARCH/repodata     each dnf repository's
    OUT/.publish/README           marks OUT as the tool's
    OUT/.publish/lock             held by the one publish that writes OUT
    OUT/.publish/generations/N/   what one publish wrote of the files that
                                  change, with releases.json, the index of
                                  what OUT holds
    OUT/.publish/current          a link to the newest generation
    OUT/.publish/scratch/         what a publish writes before it is renamed
                                  into place

A publish writes only new files, each flushed to disk before it is renamed
into place and its folder flushed after: first the version's folder and its
packages, then the new generation, then the one rename that makes it
current. A web server that follows links within OUT serves, at every
moment, the old state or the new one; what a killed publish left, its
journal names, and the next publish removes it.
"""

from __future__ import annotations

import errno
import fcntl
import json
import os
import shutil
import signal
import struct
import sys
from dataclasses import dataclass
from pathlib import Path

from debian.debian_support import Version

import signals
from report import Stop

TOOL = ".publish"
MARKER = "README"
INDEX = "releases.json"
FORMAT = 1
# The generations kept: the current one and those before it whose indices
# it still serves, for clients that read them a moment before.
KEPT = 4
MARKER_TEXT = """\
This folder is tools/publish-release's own. It holds what a publish writes of
the files that change, one generation to a folder, the link to the current
one, and the lock that one publish at a time holds. Change nothing in it by
hand: publish again.
"""
# What an earlier publish-release, which kept one release, left at OUT's top.
LEGACY = ("SHA256SUMS", "debian/dists", "rpm")


def hook(step):
    """Where a test holds a publish: with EIGHT_QUEENS_PUBLISH_HOOK set to
    kill:STEP the publish ends itself by SIGKILL as it reaches STEP, with
    pause:STEP it says so on standard error and waits for a line on
    standard input. The steps: written (everything new made in scratch),
    moved (the version and its packages in place), indices (the apt
    repository's written), generation (the new generation in place, not yet
    current), current (made current, the old ones not yet removed)."""
    action, _, at = os.environ.get("EIGHT_QUEENS_PUBLISH_HOOK", "").partition(":")
    if at != step:
        return
    if action == "kill":
        os.kill(os.getpid(), signal.SIGKILL)
    elif action == "pause":
        print(f"publish-release: paused at {step}", file=sys.stderr, flush=True)
        sys.stdin.readline()


def flush(path):
    """Flushes a file's or a folder's data and metadata to disk."""
    fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def flush_tree(top):
    """Flushes every file and folder below top, and top itself, to disk,
    the files before their folders."""
    top = Path(top)
    if top.is_symlink() or not top.is_dir():
        return flush(top) if not top.is_symlink() else None
    for below, folders, files in os.walk(top, topdown=False):
        for name in files:
            if not os.path.islink(os.path.join(below, name)):
                flush(os.path.join(below, name))
        flush(below)


def settle(top, mtime=None):
    """Every file below top 0644 and every folder 0755, whatever the
    publisher's umask, so that a server running as another user reads them;
    each dated mtime, where given."""
    top = Path(top)
    for path in [top, *top.rglob("*")]:
        if path.is_symlink():
            continue
        path.chmod(0o755 if path.is_dir() else 0o644)
        if mtime is not None:
            os.utime(path, (mtime, mtime))


def newest(versions):
    """The newest of the versions, by Debian's version order."""
    return max(versions, key=Version)


def by_age(versions):
    """The versions, newest first, by Debian's version order."""
    return sorted(versions, key=Version, reverse=True)


@dataclass
class Index:
    """What OUT holds, as the current generation's releases.json says."""

    generation: int = 0
    date: int = 0  # the apt repository's Date, which only ever grows
    url: str = ""  # the address OUT is served at, or ""
    key: str = ""  # the release key's fingerprint, or "" for an unsigned release
    # By version: its archive time, the files packed for it (by path below
    # its folder, with their SHA-256), and every file of its folder.
    versions: dict = None
    packages: dict = None  # the pool's and the dnf repositories' files, by path below OUT

    def __post_init__(self):
        self.versions = self.versions or {}
        self.packages = self.packages or {}

    @property
    def newest(self):
        return newest(self.versions) if self.versions else None

    def text(self):
        return json.dumps({"format": FORMAT, "generation": self.generation, "date": self.date,
                           "url": self.url, "key": self.key, "versions": self.versions,
                           "packages": self.packages}, indent=1, sort_keys=True) + "\n"

    @classmethod
    def read(cls, path):
        data = json.loads(Path(path).read_text())
        if data.get("format") != FORMAT:
            raise Stop(f"{path} is of a format this publish-release does not know")
        return cls(data["generation"], data["date"], data["url"], data["key"], data["versions"],
                   data["packages"])

    def paths(self):
        """Every path below OUT that the index names: the version folders and
        the packages."""
        return {*self.versions, *self.packages}


def legacy_url(out):
    """The address that an earlier publish-release's OUT was published for,
    as its eight-queens.sources names it, or "URL"."""
    try:
        for line in (out / "eight-queens.sources").read_text().splitlines():
            if line.startswith("URIs: ") and line.endswith("/debian"):
                return line[len("URIs: "):-len("/debian")]
    except OSError:
        pass
    return "URL"


class ReleaseFolder:
    """OUT, held by this publish alone while it is open."""

    def __init__(self, out, real):
        self.out = out  # as the publisher named it
        self.real = real  # where it is, links followed
        self.tool = real / TOOL
        self.scratch = self.tool / "scratch"
        self.generations = self.tool / "generations"
        self.lock = None
        self.committed = False  # whether this publish has made its generation current

    @classmethod
    def open(cls, out, packages):
        """OUT, made where it does not exist, locked, and cleared of what a
        killed publish left; refuses, changing nothing, a file, a folder of
        another's, an earlier publish's, and one that is, holds or lies in
        PACKAGES."""
        real = Path(os.path.realpath(out))
        held = Path(os.path.realpath(packages))
        if real == held or held in real.parents or real in held.parents:
            raise Stop(f"{out} is, holds or lies in the packages folder {packages}: publish into "
                       f"a folder of its own")
        if os.path.lexists(real) and not real.is_dir():
            raise Stop(f"{out} is a file, not a release folder")
        folder = cls(out, real)
        if real.is_dir():
            folder.check_ours()
        else:
            folder.make()
        folder.take_lock()
        folder.clear_leftovers()
        return folder

    def check_ours(self):
        if (self.tool / MARKER).is_file():
            return
        if all(os.path.lexists(self.real / name) for name in LEGACY[:1]) and any(
                (self.real / name).exists() for name in LEGACY[1:]):
            raise Stop(f"{self.out} holds the one release that an earlier publish-release kept: "
                       f"publish it again into a release folder that keeps every release, "
                       f"`mv {self.out} {self.out}.old && tools/publish-release --url "
                       f"{legacy_url(self.real)} {self.out}.old {self.out}`")
        raise Stop(f"{self.out} is not a release folder that publish-release made (it has no "
                   f"{TOOL}/{MARKER}): name a new folder, which it makes, or one it made")

    def make(self):
        parent = self.real.parent
        if not parent.is_dir():
            raise Stop(f"{parent}, the folder that is to hold {self.out}, does not exist")
        try:
            os.mkdir(self.real)
        except FileExistsError:
            raise Stop(f"{self.out} was made by another at the same moment: publish again")
        os.mkdir(self.tool)
        write(self.tool / MARKER, MARKER_TEXT.encode())
        for folder in (self.tool, self.real, parent):
            flush(folder)

    def take_lock(self):
        """Holds OUT's lock (a POSIX lock on .publish/lock, which the system
        lets go of when the process ends, however it ends), or stops, naming
        the process that holds it."""
        fd = os.open(self.tool / "lock", os.O_RDWR | os.O_CREAT, 0o644)
        try:
            fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            if error.errno not in (errno.EAGAIN, errno.EACCES):
                raise
            asked = struct.pack("hhqqi4x", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
            holder = struct.unpack("hhqqi4x", fcntl.fcntl(fd, fcntl.F_GETLK, asked))[4]
            os.close(fd)
            raise Stop(f"another publish (process {holder or 'unknown'}) is writing {self.out}: "
                       f"wait for it to end, then publish again") from None
        self.lock = fd

    def close(self):
        """Lets go of OUT, its scratch folder emptied."""
        self.empty_scratch()
        if self.lock is not None:
            os.close(self.lock)
            self.lock = None

    def current(self):
        """The number of the current generation, or 0 before the first."""
        link = self.tool / "current"
        return int(Path(os.readlink(link)).name) if os.path.islink(link) else 0

    def index(self):
        generation = self.current()
        return Index.read(self.generation(generation) / INDEX) if generation else Index()

    def generation(self, number):
        return self.generations / str(number)

    def kept(self):
        """The generations kept, the current one last."""
        current = self.current()
        numbers = sorted(int(path.name) for path in self.generations.glob("*")
                         if path.name.isdigit() and int(path.name) <= current)
        return numbers[-KEPT:]

    def clear_leftovers(self):
        """Removes what a publish that was killed left: the new files its
        journal names and no index lists, generations it did not make
        current, and its scratch folder."""
        journal = self.scratch / "journal.json"
        removed = []
        if journal.exists():
            listed = self.index().paths()
            for path in json.loads(journal.read_text()):
                target = self.real / path
                # The generations are cleared below, by the current one.
                if path.startswith(f"{TOOL}/"):
                    continue
                if path not in listed and os.path.lexists(target):
                    remove(target)
                    removed.append(target.parent)
        current = self.current()
        for path in self.generations.glob("*") if self.generations.exists() else []:
            if not path.name.isdigit() or int(path.name) > current:
                remove(path)
                removed.append(self.generations)
        for parent in dict.fromkeys(removed):
            flush(parent)
        self.empty_scratch()

    def empty_scratch(self):
        """The scratch folder, there and empty (left as it is where it is)."""
        if self.scratch.is_dir() and not any(self.scratch.iterdir()):
            return
        if self.scratch.exists():
            shutil.rmtree(self.scratch)
        self.scratch.mkdir()

    def commit(self, moves, build_generation):
        """Puts what the publish made in place: each (made, path) of moves,
        a file or folder made in scratch renamed to its path below OUT; then
        the generation that build_generation(number) writes and returns, its
        links made, and made current. Until then an interrupt or a failure
        undoes it all; from then on it finishes first."""
        # No generation is newer than the current one: clear_leftovers saw to it.
        number = self.current() + 1
        self.generations.mkdir(exist_ok=True)
        journal = [str(path) for _, path in moves] + [f"{TOOL}/generations/{number}"]
        write(self.scratch / "journal.json", json.dumps(journal).encode())
        flush(self.scratch)
        hook("written")
        done = []
        with signals.deferred():
            try:
                for made, path in moves:
                    target = self.real / path
                    make_folders(target.parent, self.real)
                    if os.path.lexists(target):
                        raise Stop(f"{target} is there already, though no index lists it")
                    flush_tree(made)
                    os.rename(made, target)
                    done.append(target)
                    flush(target.parent)
                    if signals.pending():
                        raise signals.Interrupted(signals.pending())
                hook("moved")
                made = build_generation(number)
                flush_tree(made)
                final = self.generation(number)
                os.rename(made, final)
                done.append(final)
                flush(self.generations)
                self.link(final)
                hook("generation")
                if signals.pending():
                    raise signals.Interrupted(signals.pending())
            except BaseException:
                for target in reversed(done):
                    remove(target)
                    flush(target.parent)
                if signals.pending():
                    raise signals.Interrupted(signals.pending()) from None
                raise
            # From here on, OUT serves the new generation.
            swap = self.scratch / "current"
            os.symlink(f"generations/{number}", swap)
            os.rename(swap, self.tool / "current")
            flush(self.tool)
            self.committed = True
            hook("current")
            self.prune()

    def link(self, generation):
        """Makes, where they are missing, the links from OUT to the files of
        the current generation that generation has, each in one step."""
        for path in sorted(linked_paths(generation)):
            name = self.real / path
            if os.path.islink(name):
                continue
            if os.path.lexists(name):
                raise Stop(f"{name} is there already, where publish-release links to its "
                           f"current generation")
            make_folders(name.parent, self.real)
            to = os.path.relpath(self.tool / "current" / path, name.parent)
            made = self.scratch / "link"
            os.symlink(to, made)
            os.rename(made, name)
            flush(name.parent)

    def prune(self):
        """Removes the generations older than those kept, and the journal."""
        kept = set(self.kept())
        for path in self.generations.glob("*"):
            if path.name.isdigit() and int(path.name) not in kept:
                remove(path)
        flush(self.generations)
        (self.scratch / "journal.json").unlink(missing_ok=True)


def linked_paths(generation):
    """The paths below OUT that link into the current generation: each file
    at its top but the index, and the apt and dnf repositories' indices."""
    generation = Path(generation)
    paths = [path.name for path in generation.iterdir() if path.is_file() and path.name != INDEX]
    if (generation / "debian" / "dists").is_dir():
        paths.append("debian/dists")
    paths += [f"rpm/{path.parent.name}/repodata" for path in generation.glob("rpm/*/repodata")]
    return paths


def make_folders(folder, top):
    """Makes folder and those above it, up to top, that are missing, each
    flushed to disk with the folder that holds it."""
    missing = []
    while not folder.is_dir() and folder != top:
        missing.append(folder)
        folder = folder.parent
    for folder in reversed(missing):
        folder.mkdir(mode=0o755)
        folder.chmod(0o755)
        flush(folder.parent)


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    else:
        os.unlink(path)


def write(path, data, mtime=None):
    """Writes a new file, 0644, flushed to disk, dated mtime where given."""
    with open(path, "xb") as file:
        file.write(data)
        finish(file, mtime)
    return Path(path)


def copy(source, target, mtime=None):
    """Copies a file into a new one, 0644, flushed to disk, dated mtime
    where given."""
    with open(source, "rb") as data, open(target, "xb") as file:
        shutil.copyfileobj(data, file, 1 << 20)
        finish(file, mtime)
    return Path(target)


def finish(file, mtime):
    """A new file written: its mode and date set, and all of it on disk."""
    file.flush()
    os.fchmod(file.fileno(), 0o644)
    if mtime is not None:
        os.utime(file.fileno(), (mtime, mtime))
    os.fsync(file.fileno())
