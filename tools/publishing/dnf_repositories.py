"""The dnf repositories, OUT/rpm/BASEARCH/, one for each rpm machine, as
dnf's $basearch names it: each holds every .rpm of every version, which
stays; each generation holds its repodata/, made by createrepo_c and signed
as repomd.xml.asc, with the metadata files of the generations kept, so that
a client that read an earlier repomd.xml a moment before a publish still
finds every file it names. With the address OUT is served at,
eight-queens.repo names the repositories to dnf, checking the packages' and
the metadata's signatures."""

from __future__ import annotations

import os

import tools
from folder import write
from signatures import KEYRING

# dnf's $basearch for the rpm machines whose name differs from it.
BASEARCH = {"armv7hl": "armhfp", "i686": "i386"}
# How long dnf trusts the metadata it has, before it asks for it again.
METADATA_EXPIRE = "6h"


def package_path(rpm, rpm_arch):
    """Where an .rpm lies below OUT."""
    return f"rpm/{BASEARCH.get(rpm_arch, rpm_arch)}/{rpm}"


def write_repositories(generation, out, date, signer, earlier):
    """The repodata of each of OUT's dnf repositories, into generation,
    with the earlier generations' metadata files."""
    repositories = sorted(folder for folder in (out / "rpm").glob("*")
                          if folder.is_dir() and any(folder.glob("*.rpm")))
    if not repositories:
        return
    createrepo = tools.find("createrepo_c", "createrepo-c", "The dnf repositories")
    for packages in repositories:
        target = generation / "rpm" / packages.name
        target.mkdir(parents=True)
        tools.run(createrepo, "--quiet", "--no-database", f"--revision={date}",
                  "--set-timestamp-to-revision", "--outputdir", target, packages)
        repodata = target / "repodata"
        for kept in earlier:
            for file in sorted((kept / "rpm" / packages.name / "repodata").glob("*")):
                if not file.name.startswith("repomd.xml") and not (repodata / file.name).exists():
                    os.link(file, repodata / file.name)
        signer.sign(repodata / "repomd.xml", repodata / "repomd.xml.asc")


def repo_file(generation, url):
    """eight-queens.repo, which users fetch into /etc/yum.repos.d/."""
    write(generation / "eight-queens.repo", (
        "[eight-queens]\n"
        "name=eight-queens\n"
        f"baseurl={url}/rpm/$basearch\n"
        "enabled=1\n"
        "gpgcheck=1\n"
        "repo_gpgcheck=1\n"
        f"gpgkey={url}/{KEYRING}.asc\n"
        # A repository that fails its checks stops dnf, rather than being
        # skipped with a warning and status 0.
        "skip_if_unavailable=False\n"
        f"metadata_expire={METADATA_EXPIRE}\n").encode())
