"""The apt repository, OUT/debian/: its pool holds every .deb of every
version, which stays; each generation holds its dists/stable/, made with
apt-ftparchive, one pass for each machine: Packages (with .gz and .xz)
listing every version, and Release, signed as InRelease and Release.gpg.
The indices are also served by their hash (Acquire-By-Hash), those of the
generations kept too, so that a client that read an earlier InRelease a
moment before a publish still finds every file it names. With the address
OUT is served at, eight-queens.sources names the repository to apt, in
deb822 form, trusting the release key for it alone."""

from __future__ import annotations

import email.utils
import gzip
import os
from pathlib import Path

from debian import deb822

import tools
from folder import write
from signatures import KEYRING
from tree import sha256

SUITE = "stable"
COMPONENT = "main"
POOL = "pool/main/e/eight-queens"
# Where users keep the key: apt's place for keys that the administrator
# installs, not /usr/share/keyrings, which is for keys that packages manage.
APT_KEYRING = f"/etc/apt/keyrings/{KEYRING}.pgp"
INDICES = ("Packages", "Packages.gz", "Packages.xz")


def pool_path(deb):
    """Where a .deb lies below OUT."""
    return f"debian/{POOL}/{deb}"


def write_repository(generation, out, date, signer, earlier):
    """The indices of every .deb in OUT's pool, into generation, with those
    of the earlier generations by hash."""
    root = out / "debian"
    debs = sorted((root / POOL).glob("*.deb"))
    if not debs:
        return
    why = "The apt repository"
    ftparchive = tools.find("apt-ftparchive", "apt-utils", why)
    xz = tools.find("xz", "xz-utils", why)
    dpkg_deb = tools.find("dpkg-deb", "dpkg", why)
    architectures = sorted({tools.run(dpkg_deb, "--field", deb, "Architecture").decode().strip()
                            for deb in debs})
    suite = generation / "debian" / "dists" / SUITE
    for arch in architectures:
        folder = suite / COMPONENT / f"binary-{arch}"
        folder.mkdir(parents=True)
        # apt-ftparchive dates nothing it writes here.
        packages = tools.run(ftparchive, "--arch", arch, "packages", POOL, cwd=root)
        write(folder / "Packages", packages)
        write(folder / "Packages.gz", gzip.compress(packages, 9, mtime=0))
        write(folder / "Packages.xz", tools.run(xz, "-9", "-c", folder / "Packages"))
    settings = {"Origin": "eight-queens", "Label": "eight-queens", "Suite": SUITE,
                "Codename": SUITE, "Date": email.utils.formatdate(date, usegmt=True),
                "Architectures": " ".join(architectures), "Components": COMPONENT,
                "Acquire-By-Hash": "yes",
                "Description": "eight-queens, the first solution of the eight queens puzzle"}
    options = [f"-oAPT::FTPArchive::Release::{key}={value}" for key, value in settings.items()]
    # SHA-256 alone, which by-hash/ serves the indices by.
    options += [f"-oAPT::FTPArchive::Release::{digest}=false" for digest in ("MD5", "SHA1",
                                                                             "SHA512")]
    release = tools.run(ftparchive, *options, "release", suite.relative_to(generation / "debian"),
                        cwd=generation / "debian")
    write(suite / "Release", release)
    signer.sign(suite / "Release", suite / "InRelease", clear=True)
    signer.sign(suite / "Release", suite / "Release.gpg")
    for folder in sorted((suite / COMPONENT).glob("binary-*")):
        by_hash(folder, [Path(kept) / folder.relative_to(generation) for kept in earlier])


def by_hash(folder, earlier):
    """by-hash/SHA256/ in folder: each of its indices, and of the same
    folder of the earlier generations, under its SHA-256."""
    target = folder / "by-hash" / "SHA256"
    target.mkdir(parents=True)
    for source in [folder, *earlier]:
        for name in INDICES:
            index = source / name
            if index.is_file() and not (target / sha256(index)).exists():
                os.link(index, target / sha256(index))


def sources_file(generation, url):
    """eight-queens.sources, which users fetch into /etc/apt/sources.list.d/."""
    sources = deb822.Deb822()
    for field, value in (("Types", "deb"), ("URIs", f"{url}/debian"), ("Suites", SUITE),
                         ("Components", COMPONENT), ("Signed-By", APT_KEYRING)):
        sources[field] = value
    write(generation / "eight-queens.sources", sources.dump().encode())
