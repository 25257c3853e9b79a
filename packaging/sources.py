"""The sources a release offers beside its packages, in the packages
folder's sources/:

    sources.py archive --source DIR --version X.Y.Z --packages DIR
    sources.py download|check --packages DIR --work DIR

- archive: eight-queens-VERSION.tar.gz and its .sha256, git archive of the
  commit under eight-queens-VERSION/, whose bytes do not depend on the
  packer's git settings (line ends, umask, attributes) or the time;
- download: Debian's glibc source package (.dsc, .orig.tar.xz,
  .debian.tar.xz) of every glibc version that the release's bills of
  materials name, as the LGPL asks of a program linked statically with it.
  They come from the build machine's own apt sources, through a private apt
  configuration of deb-src lines made from them, in the folder work; each
  .dsc's signature is checked against Debian's keyring and every file's
  size and SHA-256 against it. Where the mirror does not serve a file that
  its signed Sources index lists, it stops and names each such file;
- check: that every such version's files are still listed in the signed
  Sources index, with their checksums, without downloading them.

The build's targets source-archive, release-sources and
check-release-sources run it (cmake/sources.cmake).
"""

from __future__ import annotations

import argparse
import json
import re
import shutil
import sys
import urllib.parse
from pathlib import Path

import names
import tools
import tree
from report import Stop, say


def source_archive(source, version, sources):
    """Writes the source archive of the commit the tree source is at."""
    git = tools.find("git", "git", "The source archive")
    if not (Path(source) / ".git").exists():
        raise Stop("the source archive is made from a git checkout")
    name = names.source_folder(version)
    archive = sources / names.source_archive(version)
    # Settings that would change the bytes, fixed whatever the packer's are:
    # no line-end conversion, files not writable by the group, no attributes
    # but the project's own.
    tools.gzipped([git, "-C", source, "-c", "core.autocrlf=false", "-c", "core.eol=lf",
                   "-c", "tar.umask=0022", "-c", "core.attributesFile=/dev/null",
                   "archive", "--format=tar", f"--prefix={name}/", "HEAD"], archive)
    tree.write_checksum(archive)
    say(f"Source archive: {archive}")


def purls(value):
    """Every package URL in a bill of materials."""
    if isinstance(value, dict):
        if isinstance(value.get("purl"), str):
            yield value["purl"]
        for item in value.values():
            yield from purls(item)
    elif isinstance(value, list):
        for item in value:
            yield from purls(item)


def glibc_versions(packages):
    """The glibc source versions that the release's bills of materials name."""
    boms = sorted(Path(packages).glob("*.cdx.json"))
    if not boms:
        raise Stop(f"{packages} holds no bill of materials: run the release workflows first")
    versions = set()
    for bom in boms:
        for purl in purls(json.loads(bom.read_text())):
            if found := re.fullmatch(r"pkg:deb/[^/]+/glibc@([^?]+)\?arch=source(&.*)?", purl):
                versions.add(urllib.parse.unquote(found.group(1)))
    return sorted(versions)


class Apt:
    """apt-get with the build machine's own sources, as deb-src, its lists
    and cache in a folder of their own; the rest of the machine's apt
    settings (proxies, certificates) stay as they are."""

    def __init__(self, work):
        self.folder = Path(work) / "apt-sources"
        shutil.rmtree(self.folder, ignore_errors=True)
        for below in ("sources.list.d", "state/lists/partial", "cache/archives/partial"):
            tree.folder(self.folder / below)
        machine = [Path("/etc/apt/sources.list"), *Path("/etc/apt/sources.list.d").glob("*.list"),
                   *Path("/etc/apt/sources.list.d").glob("*.sources")]
        machine = [path for path in machine if path.is_file()]
        if not machine:
            raise Stop("the build machine has no apt sources to take the source packages from")
        for path in machine:
            text = re.sub(r"(?m)^deb ", "deb-src ", path.read_text())
            text = re.sub(r"(?m)^Types:.*", "Types: deb-src", text)
            (self.folder / "sources.list.d" / path.name).write_text(text)
        apt_get = tools.find("apt-get", "apt", "Fetching the C library's source packages")
        self.command = [apt_get, "-o", "Dir::Etc::SourceList=/dev/null",
                        "-o", f"Dir::Etc::SourceParts={self.folder}/sources.list.d",
                        "-o", f"Dir::State={self.folder}/state",
                        "-o", f"Dir::Cache={self.folder}/cache", "-o", "Debug::NoLocking=true"]
        tools.run(*self.command, "update", "-q", text=True,
                  explain=lambda update: f"apt-get update of the source indexes failed:\n"
                                         f"{update.stderr}")

    def listed(self, version):
        """The files of glibc's source at version, as the signed Sources index
        lists them: name, URI, size and SHA-256 of each."""
        result = tools.call(*self.command, "source", "--print-uris", "--only-source",
                            f"glibc={version}", text=True)
        entries = re.findall(r"'([^']+)' (\S+) (\d+) SHA256:([0-9a-f]+)", result.stdout)
        files = {name: (uri, int(size), sha256) for uri, name, size, sha256 in entries}
        unlisted = [f"the .{kind} file of glibc {version}" for kind in ("dsc", "orig", "debian")
                    if not any(re.search(rf"\.{kind}(\.|$)", name) for name in files)]
        if result.returncode != 0:
            unlisted.append(f"glibc {version} ({result.stderr.strip()})")
        return files, unlisted

    def download(self, version, folder):
        # What apt does not fetch, fetch_sources names, file by file.
        tools.call(*self.command, "source", "--download-only", "--only-source",
                   f"glibc={version}", cwd=folder)


def listed_sources(apt, versions):
    """The files of the C library's source packages of the versions, by
    name, as the signed Sources index lists them: (URI, size, SHA-256)."""
    listed, unlisted = {}, []
    for version in versions:
        files, missing = apt.listed(version)
        listed.update(files)
        unlisted += missing
    if unlisted:
        raise Stop(f"the signed Sources index no longer lists {'; '.join(unlisted)}")
    return listed


def fetch_sources(apt, versions, listed, sources):
    """Fetches the source packages into the folder sources, by apt itself
    (through the machine's own apt settings), which checks each file against
    the index; then names the listed files that did not come whole."""
    for version in versions:
        apt.download(version, sources)
    unserved = []
    for name, (uri, size, sha256) in listed.items():
        file = sources / name
        if not file.exists():
            unserved.append(f"{name} ({uri})")
        elif file.stat().st_size != size or tree.sha256(file) != sha256:
            unserved.append(f"{name} (served with another size or SHA-256 than listed)")
    if unserved:
        raise Stop("the mirror does not serve these files that its signed Sources index "
                   "lists:\n  " + "\n  ".join(unserved))


def verify_sources(listed, sources):
    """Checks each source package's signature, and its files, with
    dscverify and Debian's keyring, and writes each file's checksum."""
    dscverify = shutil.which("dscverify")
    if not dscverify or not Path("/usr/share/keyrings/debian-keyring.gpg").exists():
        raise Stop("checking the source packages' signatures needs dscverify and Debian's "
                   "keyring: install devscripts and debian-keyring")
    for name in listed:
        if name.endswith(".dsc"):
            result = tools.call(dscverify, sources / name, text=True)
            if result.returncode != 0:
                raise Stop(f"{name}: its signature or its files do not check out:\n"
                           f"{result.stdout}{result.stderr}")
        tree.write_checksum(sources / name)


def release_sources(packages, work, download):
    """Checks, and where download is true fetches and checks, the C
    library's source of every version the release links."""
    sources = tree.folder(Path(packages) / "sources")
    versions = glibc_versions(packages)
    if not versions:
        say("No artifact of the release links the GNU C Library: no source is owed")
        return
    apt = Apt(work)
    listed = listed_sources(apt, versions)
    if not download:
        say(f"glibc {', '.join(versions)}: all {len(listed)} files listed with their SHA-256 "
            f"sums")
        return
    fetch_sources(apt, versions, listed, sources)
    verify_sources(listed, sources)
    say(f"glibc {', '.join(versions)}: the source packages, checked, are in {sources}")


def main(arguments=None):
    parser = argparse.ArgumentParser(prog="sources.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("action", choices=("archive", "download", "check"))
    parser.add_argument("--packages", type=Path, required=True)
    parser.add_argument("--source", type=Path)
    parser.add_argument("--version")
    parser.add_argument("--work", type=Path)
    options = parser.parse_args(arguments)
    if options.action == "archive":
        if not options.source or not options.version:
            parser.error("archive needs --source and --version")
        source_archive(options.source, options.version,
                       tree.folder(options.packages / "sources"))
    else:
        if not options.work:
            parser.error(f"{options.action} needs --work")
        release_sources(options.packages, options.work, options.action == "download")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Stop as stop:
        sys.exit(f"sources.py: {stop}")
