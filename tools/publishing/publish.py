"""Publishes a release of eight-queens: the files in PACKAGES, which the
workflows packed, added to OUT, the release folder that keeps every
release, with what lets users check them and install from them.

    tools/publish-release [--url URL] [--only MACHINE,...] [PACKAGES [OUT]]

PACKAGES is build/packages and OUT build/publish by default, below the
source tree; URL is the address OUT is served at, which OUT remembers.
--only names the machines a partial release is for (Debian's names, win32
and wasm32-wasi); without it, a release lacking any artifact that the
workflows make is refused. Every step reads in main() below, in its order.
"""

from __future__ import annotations

import argparse
import os
import re
import time
import urllib.parse
from pathlib import Path

import apt_repository as apt
import check
import dnf_repositories as dnf
import folder
import page
import release
import signals
import targets
import version
from folder import Index, ReleaseFolder
from report import Stop, say
from signatures import Signer
from tree import sha256

SOURCE = Path(__file__).resolve().parent.parent.parent
SIGNATURES = ("InRelease", "Release.gpg", "repomd.xml.asc")


def main(arguments=None):
    options = parse(arguments)
    signals.install()
    rows = targets.read(SOURCE)
    signer = Signer(os.environ.get("EIGHT_QUEENS_SIGNING_KEY", ""),
                    os.environ.get("EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE", ""))
    packed = release.read(options.packages, rows, options.only, time.time())
    check.refuse_faults(options.packages)
    signer.check_rpms(packed.paths("rpm"))
    out = ReleaseFolder.open(options.out, options.packages)
    try:
        publish(out, packed, rows, signer, options.url)
    except signals.Interrupted as interrupted:
        state = (f"eight-queens {packed.version} is published" if out.committed
                 else f"{options.out} is as it was")
        say(f"interrupted by {interrupted}: {state}")
        return interrupted.status
    finally:
        out.close()
    return 0


def publish(out, packed, rows, signer, url):
    index = out.index()
    check_key(out, index, signer)
    url = url or index.url
    added = Index(index.generation, index.date, url, signer.fingerprint,
                  dict(index.versions), dict(index.packages))
    moves = []
    published = index.versions.get(packed.version)
    if published and not version.same_files(packed, published):
        raise Stop(f"{packed.version} is published with other files: raise the version")
    if not published:
        made = out.scratch / packed.version
        added.versions[packed.version] = version.write_version(made, packed, signer, url,
                                                               signer.fingerprint)
        moves.append((made, packed.version))
        moves += stage_packages(out, packed, rows, added)
    elif unchanged(out, index, added, signer):
        say(f"{packed.version} is published already, with these very files: {out.out} is as "
            f"it was")
        return
    latest = max(record["archive_time"] for record in added.versions.values())
    # apt keeps the index it has where a repository's Date goes back.
    added.date = max(latest, index.date + 1) if index.generation else latest
    out.commit(moves, lambda number: generation(out, added, number, signer))
    say(f"{out.out}: eight-queens {packed.version} published, "
        + (f"signed with {signer.key}" if signer.key
           else "nothing signed, since no EIGHT_QUEENS_SIGNING_KEY is given"))
    if not url:
        say("no release page, eight-queens.sources or eight-queens.repo: they need --url, the "
            "address OUT is served at")
    if packed.version != added.newest:
        say(f"the newest release is still {added.newest}, which the page and the repositories' "
            f"defaults describe")


def check_key(out, index, signer):
    """A signed release folder stays signed, by its key: users' apt and dnf
    trust that key alone."""
    if index.key and not signer.key:
        raise Stop(f"{out.out} is signed by the release key {index.key}: publish with "
                   f"EIGHT_QUEENS_SIGNING_KEY, or apt and dnf would find it no longer signed")
    if index.key and signer.fingerprint != index.key:
        raise Stop(f"{out.out} is signed by the release key {index.key}, which its users trust "
                   f"alone, not by {signer.fingerprint}")


def stage_packages(out, packed, rows, added):
    """The version's .deb and .rpm files, copied into scratch for the pool
    and the dnf repositories; each (copy, path below OUT)."""
    rpm_names = {row.debian: row.rpm for row in rows}
    staged = out.scratch / "packages"
    staged.mkdir()
    moves = []
    for artifact in packed.artifacts:
        if artifact.kind == "deb":
            path = apt.pool_path(artifact.name)
        elif artifact.kind == "rpm":
            path = dnf.package_path(artifact.name, rpm_names[artifact.machine])
        else:
            continue
        # The same file as the version's own: a second name for it.
        made = staged / artifact.name
        os.link(out.scratch / packed.version / artifact.name, made)
        added.packages[path] = added.versions[packed.version]["files"][artifact.name]
        moves.append((made, path))
    return moves


def generation(out, index, number, signer):
    """Writes the generation number in scratch: the repositories' indices,
    the release key, the repository files, the release page, the page that
    runs the program, and the index; returns its folder."""
    made = out.scratch / f"generation-{number}"
    made.mkdir()
    earlier = [out.generation(kept) for kept in out.kept()[-(folder.KEPT - 1):]]
    apt.write_repository(made, out.real, index.date, signer, earlier)
    folder.hook("indices")
    dnf.write_repositories(made, out.real, index.date, signer, earlier)
    signer.write_keyring(made)
    newest = index.newest
    if index.url:
        if (made / "debian").exists():
            apt.sources_file(made, index.url)
        if (made / "rpm").exists():
            dnf.repo_file(made, index.url)
        folder.write(made / "index.html", page.top_page(out.real, index, index.url,
                                                        signer.fingerprint).encode())
    if index.versions[newest]["browser"]:
        folder.copy(out.real / newest / version.BROWSER_PAGE, made / version.BROWSER_PAGE)
    index.generation = number
    folder.write(made / folder.INDEX, index.text().encode())
    date_changes(made, out.generation(out.current()) if out.current() else None)
    return made


def date_changes(made, current):
    """Each file of the new generation that the current one has with the
    same bytes becomes a link to that, keeping its date; every other is
    dated now, so that mirrors and caches see that it changed."""
    now = time.time()
    for path in sorted(made.rglob("*")):
        if path.is_dir() or path.is_symlink():
            continue
        before = current / path.relative_to(made) if current else None
        if before and before.is_file() and sha256(before) == sha256(path):
            if not os.path.samefile(before, path):
                link = path.with_name(f".{path.name}.link")
                os.link(before, link)
                os.rename(link, path)
        elif path.stat().st_nlink == 1:  # by-hash/ links to what is dated already
            os.utime(path, (now, now))
    folder.settle(made)


def unchanged(out, index, added, signer):
    """Whether a generation written now would say what the current one says:
    the same repositories' indices, key, repository files and pages."""
    if not index.generation or added.url != index.url:
        return False
    candidate = generation(out, Index(index.generation, index.date, added.url, added.key,
                                      added.versions, added.packages),
                           index.generation + 1, signer)
    current = out.generation(index.generation)
    try:
        return compared(candidate) == compared(current)
    finally:
        folder.remove(candidate)


def compared(made):
    """What a generation says, by path: its top's files but the index, and
    what the repositories' signed indices name, the signatures left out."""
    files = {}
    for path in made.rglob("*"):
        name = path.relative_to(made).as_posix()
        if not path.is_file() or path.name in SIGNATURES or name == folder.INDEX:
            continue
        if "/" not in name or path.name in ("Release", "repomd.xml"):
            files[name] = path.read_bytes()
    return files


def checked_url(url):
    """The address OUT is served at, without a trailing slash; it goes into
    the pages and the repository files, so only the characters an address
    needs are taken."""
    parts = urllib.parse.urlsplit(url)
    if (parts.scheme not in ("https", "http") or not parts.netloc or parts.query
            or parts.fragment or not re.fullmatch(r"[A-Za-z0-9._~:/@%+\[\]-]+", url)):
        raise argparse.ArgumentTypeError(f"{url!r} is not an http or https address of a folder")
    return url.rstrip("/")


def machines(text):
    return [name for name in text.split(",") if name]


def parse(arguments):
    parser = argparse.ArgumentParser(prog="publish-release", usage=__doc__.split("\n\n")[1],
                                     description=__doc__.split("\n\n")[0])
    parser.add_argument("--url", type=checked_url, default=None,
                        help="the address OUT is served at")
    parser.add_argument("--only", type=machines, default=[],
                        help="the machines a partial release is for, separated by commas")
    parser.add_argument("packages", nargs="?", type=Path, default=SOURCE / "build" / "packages")
    parser.add_argument("out", nargs="?", type=Path, default=SOURCE / "build" / "publish")
    return parser.parse_args(arguments)
