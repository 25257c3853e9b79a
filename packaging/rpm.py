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
from keys import openpgp_failure, try_openpgp
from project import DESCRIPTION, maintainer
from report import Stop, say

NAME = "rpm"
RECIPE = Path(__file__).parent / "rpm" / "eight-queens.recipe.in"


class RecipeTemplate(string.Template):
    delimiter = "@"  # "$" and "%" are the recipe's own


def packers(build):
    return {"rpmbuild": tools.find("rpmbuild", "rpm", "Packing the .rpm")}


def license(runtimes):
    """The project's licence, and those of the runtimes it carries."""
    return " AND ".join(["MIT", *notices.licences(runtimes)])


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


def home_page(build):
    """The recipe's URL tag, where the build names a home page; else a comment
    that says why there is none, which rpmlint then reports unless told (see
    rpm/no-home-page.rpmlintrc)."""
    if build.homepage:
        return f"URL:       {build.homepage}"
    return "# No URL: the build names no home page (EIGHT_QUEENS_HOMEPAGE)."


def recipe(build, runtimes, staged):
    """The build recipe of the package whose files are staged below the
    folder staged."""
    files = [f'"/usr/{name}"' for name in tree.files(staged)]
    return RecipeTemplate(RECIPE.read_text()).substitute(
        name=build.name, version=build.version, release=names.RPM_RELEASE, summary=build.summary,
        license=license(runtimes), url=home_page(build), vendor=build.vendor,
        packager=maintainer(build),
        description=DESCRIPTION, staged=staged,
        files="\n".join([f'%dir "/usr/{build.docdir}"', *files]),
        changelog=changelog(build.source))


def pack(stage, build, runtimes, work, packers):
    if not build.target.rpm:
        raise Stop("no rpm distribution has this machine: no .rpm is packed for it")
    # rpmbuild cannot work in a folder whose path holds a space.
    with tempfile.TemporaryDirectory(prefix="eight-queens-rpm.") as folder:
        top = Path(folder)
        if " " in str(top):
            raise Stop(f"rpmbuild cannot work in {top}, whose path holds a space: set TMPDIR to "
                       f"a folder whose path holds none")
        (top / "eight-queens.recipe").write_text(recipe(build, runtimes, stage))
        package = work / names.rpm(build.version, build.target.rpm)
        # It also opens a package database: a scratch one, not the packer's own.
        tools.run(packers["rpmbuild"], "-bb", "--target", build.target.rpm,
                  "--define", f"_topdir {top}", "--define", f"_dbpath {top}/rpmdb",
                  "--define", f"_rpmdir {top}/packages",
                  "--define", f"_build_name_fmt {package.name}",
                  top / "eight-queens.recipe", env=build.environment)
        shutil.move(top / "packages" / package.name, package)
    return package


def try_key(keys):
    """Signs a word with the releaser's OpenPGP key, where given, before
    anything is packed: a key that cannot sign stops packing in one
    sentence, naming the setting to give."""
    if keys.openpgp:
        tools.find("rpmsign", "rpm", "Signing the .rpm")
        try_openpgp(keys.openpgp, keys.openpgp_passphrase_file, "Signing the .rpm")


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
    defines = {"_gpg_name": keys.openpgp, "__gpg": gpg}
    if keys.openpgp_passphrase_file:
        # rpm expands the command line it runs gpg with, and splits it at
        # spaces: the file's name goes through a macro of its own, quoted.
        defines["_eight_queens_passphrase_file"] = keys.openpgp_passphrase_file.replace("%", "%%")
        defines["_gpg_sign_cmd_extra_args"] = (
            "--batch --pinentry-mode loopback "
            "--passphrase-file %{shescape:%{_eight_queens_passphrase_file}}")
    tools.run(rpmsign, *(part for name, value in defines.items()
                         for part in ("--define", f"{name} {value}")),
              "--addsign", package, explain=lambda result: signing_failure(keys, result))
    return [rpmsign, gpg]


def signing_failure(keys, result):
    """What rpmsign's failure says, in one sentence where it is gpg's."""
    if "gpg exec failed" in tools.text(result.stderr):
        return openpgp_failure(keys.openpgp, result)
    return None
