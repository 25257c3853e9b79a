"""The .tar.gz: the installed files under one folder named as the archive,
eight-queens-VERSION-linux-ARCH/ for a Linux machine (by Debian's name for
it) and eight-queens-VERSION-wasm32-wasi/ for WebAssembly.

GNU tar and gzip write it so that its bytes do not depend on who packs it,
where or when: the entries sorted by name, owned by root, dated the archive
time, with modes that follow only whether a file is executable, never the
packer's umask, and a gzip header that holds no name or time."""

from __future__ import annotations

import shutil

import names
import tools
import tree
from report import Stop

NAME = "tar.gz"


def top_folder(build):
    if build.wasi:
        return names.browser_folder(build.version)
    if build.linux:
        return names.linux_folder(build.version, build.target.debian)
    return f"{names.source_folder(build.version)}-{build.system}"


def gnu_tar():
    tar = shutil.which("gtar") or tools.find("tar", "tar", "Packing the .tar.gz")
    if "GNU tar" not in tools.call(tar, "--version", text=True).stdout:
        raise Stop(f"packing the .tar.gz needs GNU tar ({tar} is not)")
    return tar


def packers(build):
    return {"tar": gnu_tar(), "gzip": tools.find("gzip", "gzip", "Packing the .tar.gz")}


def pack(stage, build, runtimes, work, packers):
    top = top_folder(build)
    tree.copy(stage, work / "tar.gz" / top)
    return tools.gzipped(
        [packers["tar"], "--create", "--format=ustar", "--sort=name", "--owner=root:0",
         "--group=root:0", f"--mtime=@{build.archive_time}", "--mode=u=rwX,go=rX",
         f"--directory={work / 'tar.gz'}", "--", top],
        work / names.tar_gz(top), gzip=packers["gzip"], env=dict(build.environment, LC_ALL="C"))


def sign(artifact, keys, build):
    """The .tar.gz carries no signature of its own: the release's signed
    checksums cover it."""
    return []
