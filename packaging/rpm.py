"""The .rpm, eight-queens-VERSION-1.ARCH.rpm: the same files as the .deb,
under /usr, owning only its own folder, built by rpmbuild from the build
recipe beside this file, rpm/eight-queens.recipe.in, with its changelog
made from the project's, and signed by rpmsign with the releaser's OpenPGP
key, where given. There is no .rpm for a machine that rpm does not name.

A static program carries the GNU C Library and GCC's runtime libraries, so
its licence names theirs; one linked with the shared runtimes depends on
what rpm finds the program needs."""

from __future__ import annotations

import email.utils
import shutil
import string
import tempfile
from pathlib import Path

from debian.changelog import Changelog

import names
import notices
import tools
import tree
from project import DESCRIPTION, MAINTAINER
from report import Stop, say

NAME = "rpm"
RECIPE = Path(__file__).parent / "rpm" / "eight-queens.recipe.in"


class RecipeTemplate(string.Template):
    delimiter = "@"  # "$" and "%" are the recipe's own


def packers(build):
    return [tools.find("rpmbuild", "rpm", "Packing the .rpm")]


def license(runtimes):
    """The project's licence, and those of the runtimes it carries."""
    return " AND ".join(["MIT", *(notices.runtime_license(r) for r in runtimes)])


def changelog(source):
    """The project's changelog in rpm's form: each entry headed by its day,
    its author and its version, the newest first, its items as they are."""
    with open(Path(source) / "packaging" / "changelog", encoding="utf-8") as text:
        entries = Changelog(text)
    written = []
    for entry in entries:
        day = email.utils.parsedate_to_datetime(entry.date)
        items = []
        for line in entry.changes():
            if line.startswith("  * "):
                items.append(f"- {line[4:]}")
            elif line.startswith("    "):
                items.append(f"  {line[4:]}")
        heading = f"* {day:%a %b} {day.day} {day.year} {entry.author}"
        written.append(f"{heading} - {entry.version}-{names.RPM_RELEASE}\n"
                       + "".join(f"{item}\n" for item in items))
    return "\n".join(written)


def recipe(build, runtimes, staged):
    """The build recipe of the package whose files are staged below the
    folder staged."""
    files = [f'"/usr/{name}"' for name in tree.files(staged)]
    return RecipeTemplate(RECIPE.read_text()).substitute(
        name=build.name, version=build.version, release=names.RPM_RELEASE, summary=build.summary,
        license=license(runtimes), vendor=build.vendor, packager=MAINTAINER,
        description=DESCRIPTION, staged=staged,
        files="\n".join([f'%dir "/usr/{build.docdir}"', *files]),
        changelog=changelog(build.source))


def pack(stage, build, runtimes, work):
    if not build.target.rpm:
        raise Stop("no rpm distribution has this machine: no .rpm is packed for it")
    rpmbuild, = packers(build)
    # rpmbuild cannot work in a folder whose path holds a space.
    with tempfile.TemporaryDirectory(prefix="eight-queens-rpm.") as folder:
        top = Path(folder)
        if " " in str(top):
            raise Stop(f"rpmbuild cannot work in {top}, whose path holds a space: set TMPDIR to "
                       f"a folder whose path holds none")
        (top / "eight-queens.recipe").write_text(recipe(build, runtimes, stage))
        package = work / names.rpm(build.version, build.target.rpm)
        # It also opens a package database: a scratch one, not the packer's own.
        tools.run(rpmbuild, "-bb", "--target", build.target.rpm,
                  "--define", f"_topdir {top}", "--define", f"_dbpath {top}/rpmdb",
                  "--define", f"_rpmdir {top}/packages",
                  "--define", f"_build_name_fmt {package.name}",
                  top / "eight-queens.recipe", env=build.environment)
        shutil.move(top / "packages" / package.name, package)
    return package


def sign(package, keys, build):
    """Signs the package with the releaser's OpenPGP key, where given; says
    it is unsigned where not. Returns the paths of the tools it signed
    with."""
    if not keys.openpgp:
        say("The .rpm is not signed: no EIGHT_QUEENS_SIGNING_KEY is given")
        return []
    rpmsign = tools.find("rpmsign", "rpm", "Signing the .rpm")
    gpg = tools.find("gpg", "gpg", "Signing the .rpm")
    # Debian's rpm would call gpg2, which Debian does not have.
    tools.run(rpmsign, "--define", f"_gpg_name {keys.openpgp}", "--define", f"__gpg {gpg}",
              "--addsign", package)
    return [rpmsign, gpg]
