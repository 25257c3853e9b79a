"""The .zip, eight-queens-VERSION-win32.zip: the Windows program, signed
where the releaser gave a certificate, the README, the licence and the
notices side by side, under one folder named as the archive, to unpack
anywhere.

Info-ZIP's zip writes it so that its bytes do not depend on who packs it,
where or when: its entries sorted by name, each dated the archive time in
UTC (a .zip's DOS time has no zone), and without extra fields (-X), which
would name the packer's user and group and give a second time."""

from __future__ import annotations

import names
import tools
import tree

NAME = "zip"


def packers(build):
    return {"zip": tools.find("zip", "zip", "Packing the .zip")}


def pack(stage, build, runtimes, work, packers):
    top = names.windows_folder(build.version)
    below = work / "zip"
    tree.copy(stage, below / top)
    tree.date(below / top, build.archive_time)
    archive = work / names.zip(build.version)
    entries = "".join(f"{top}/{name}\n" for name in tree.files(below / top))
    tools.run(packers["zip"], "-q", "-X", "-9", "-@", archive, input=entries.encode(), cwd=below,
              env=dict(build.environment, TZ="UTC"))
    return archive


def sign(artifact, keys, build):
    """The .zip carries no signature of its own: the program in it is signed
    (authenticode.py), and the release's signed checksums cover it."""
    return []
