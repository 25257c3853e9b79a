"""The .deb, eight-queens_VERSION_ARCH.deb: the installed files under /usr,
with the lintian override of a static program, described by its control
file, built by dpkg-deb from a tree of its own.

Every entry of the tree is owned by root (--root-owner-group), has a mode
that does not follow the packer's umask, and is dated the archive time,
which dpkg-deb also gives the package's members (SOURCE_DATE_EPOCH); the
members are compressed with gzip, so that no count of threads reaches the
bytes. A static program depends on nothing, and declares the C library its
code holds (Built-Using); one linked with the shared runtimes depends on
those, as dpkg-shlibdeps finds them.
"""

from __future__ import annotations

import hashlib
import math
import os
from pathlib import Path

from debian.deb822 import Deb822

import names
import tools
import tree
from project import DESCRIPTION, maintainer

NAME = "deb"
SECTION = "math"
PRIORITY = "optional"
# The program is linked statically on purpose; lintian's reasons are in the
# file, which the .deb alone installs.
LINTIAN_OVERRIDES = Path(__file__).parent / "deb" / "lintian-overrides"


def packers(build):
    """dpkg-deb, and the tar it writes the members with; dpkg-shlibdeps for a
    program linked with the shared runtimes."""
    why = "Packing the .deb"
    found = {"dpkg-deb": tools.find("dpkg-deb", "dpkg", why), "tar": tools.find("tar", "tar", why)}
    if not build.static:
        found["dpkg-shlibdeps"] = tools.find("dpkg-shlibdeps", "dpkg-dev", why)
    return found


def built_using(runtimes):
    """The Built-Using field: the C library whose code a static program
    holds, as Debian's own static programs name it."""
    return ", ".join(f"{runtime.source} (= {version})" for runtime in runtimes
                     if runtime.source == "glibc" for version in runtime.versions)


def installed_size(root):
    """The size the installed files take, in KiB, as dpkg-gencontrol counts
    it: each file rounded up to a whole KiB, each folder one."""
    size = 0
    for below, folders, files in os.walk(root):
        size += 1 + sum(math.ceil(os.lstat(os.path.join(below, name)).st_size / 1024)
                        for name in files)
    return size


def depends(program, work, dpkg_shlibdeps):
    """The runtimes a program linked with them depends on, as dpkg-shlibdeps
    finds them, which asks for a source package's debian/control."""
    tree.write(work / "debian" / "control", "")
    said = tools.run(dpkg_shlibdeps, "-O", "-e", program, cwd=work).decode()
    return said.strip().partition("shlibs:Depends=")[2]


def control(build, root, runtimes, work, packers):
    """The control file, its fields in dpkg-gencontrol's order; the home
    page, where the build names none, is left out."""
    fields = Deb822()
    fields["Package"] = build.name
    fields["Version"] = build.version
    fields["Architecture"] = build.target.debian
    fields["Maintainer"] = maintainer(build)
    fields["Installed-Size"] = str(installed_size(root))
    if build.static:
        if built_using(runtimes):
            fields["Built-Using"] = built_using(runtimes)
    elif dependencies := depends(root / "usr" / build.program, work / "shlibdeps",
                                 packers["dpkg-shlibdeps"]):
        fields["Depends"] = dependencies
    fields["Section"] = SECTION
    fields["Priority"] = PRIORITY
    if build.homepage:
        fields["Homepage"] = build.homepage
    fields["Description"] = f"{build.summary}\n" + "\n".join(
        f" {line}" for line in DESCRIPTION.splitlines())
    return fields.dump()


def md5sums(root):
    """DEBIAN/md5sums, which dpkg checks the installed files with."""
    return "".join(f"{hashlib.md5((root / name).read_bytes()).hexdigest()}  {name}\n"
                   for name in tree.files(root))


def pack(stage, build, runtimes, work, packers):
    root = tree.folder(work / "deb" / "root")
    tree.copy(stage, root / "usr")
    if build.static:
        overrides = root / "usr/share/lintian/overrides" / build.name
        tree.write(overrides, LINTIAN_OVERRIDES.read_bytes())
    fields = control(build, root, runtimes, work / "deb", packers)
    sums = md5sums(root)
    tree.folder(root / "DEBIAN")
    tree.write(root / "DEBIAN" / "control", fields)
    tree.write(root / "DEBIAN" / "md5sums", sums)
    tree.date(root, build.archive_time)
    package = work / names.deb(build.version, build.target.debian)
    tools.run(packers["dpkg-deb"], "--root-owner-group", "-Zgzip", "--build", root, package,
              env=build.environment)
    return package


def sign(artifact, keys, build):
    """The .deb carries no signature of its own: the release's signed
    checksums and the apt repository's signature cover it."""
    return []
