"""Laying out a format's files: the staged install copied below a folder of
the format's own, with folders whose mode does not follow the packer's
umask, files written with the mode they are to have, and every entry dated
the archive time."""

from __future__ import annotations

import hashlib
import os
import shutil
from pathlib import Path

FOLDER_MODE = 0o755


def folder(path):
    """Makes the folder path and those above it that are missing, each with
    the mode every folder of an artifact has. Another packing step that
    makes one of them at the same moment (the build runs them side by side)
    leaves it as that step made it."""
    path = Path(path)
    missing = [path, *path.parents]
    for above in reversed([p for p in missing if not p.exists()]):
        try:
            above.mkdir()
        except FileExistsError:
            continue
        above.chmod(FOLDER_MODE)
    return path


def copy(stage, target):
    """Copies the staged install to the new folder target, modes kept."""
    folder(Path(target).parent)
    shutil.copytree(stage, target, symlinks=True)
    Path(target).chmod(FOLDER_MODE)  # the staging folder's own follows the umask
    return Path(target)


def write(path, data, mode=0o644):
    """Writes a file of the artifact, text or bytes, with its mode."""
    path = Path(path)
    folder(path.parent)
    path.write_bytes(data.encode() if isinstance(data, str) else data)
    path.chmod(mode)
    return path


def sha256(path):
    """A file's SHA-256, in hexadecimal, read a block at a time."""
    digest = hashlib.sha256()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def write_checksum(file):
    """Writes file's SHA-256 beside it, as FILE.sha256 in sha256sum's form."""
    file = Path(file)
    file.with_name(f"{file.name}.sha256").write_text(f"{sha256(file)}  {file.name}\n")


def files(top):
    """The files below top, by their paths relative to it, sorted."""
    return sorted(path.relative_to(top).as_posix() for path in Path(top).rglob("*")
                  if path.is_file() or path.is_symlink())


def date(top, epoch):
    """Gives every entry below top, and top itself, the time epoch."""
    for below, folders, names in os.walk(top, topdown=False):
        for name in names + folders:
            os.utime(os.path.join(below, name), (epoch, epoch), follow_symlinks=False)
    os.utime(top, (epoch, epoch))
