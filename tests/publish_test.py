#!/usr/bin/env python3
"""Tests of tools/publish-release on small releases made here: the build's
own packages, packed by cpack as several versions, with a stand-in source
archive, published into release folders that keep every release, as they
are, broken, interrupted, killed, side by side and on a full disk; and the
release page in Debian's chromium, checked by axe-core.

    publish_test.py --build DIR [--browser-checks DIR] [--group CLASS]

The build DIR is configured and built, on Linux (its packages are a .deb,
an .rpm and a .tar.gz); the browser checks are the folder where npm ci
installed axe-core from tests/browser's lockfile.

Exits 0 when every case passed, 77 when every case was skipped, 1 otherwise.
"""

import argparse
import email.utils
import gzip
import hashlib
import html
import html.parser
import io
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import urllib.parse
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree

from console_test import IN_CI, TIMEOUT, require, require_tool, run_cases  # noqa: E402
from package_test import unsigned  # noqa: E402

SOURCE = Path(__file__).resolve().parent.parent
sys.path.append(str(SOURCE / "packaging"))
import targets  # noqa: E402 (the target table's rows, as its reader gives them)

PUBLISH = SOURCE / "tools" / "publish-release"
BUILD = None
BROWSER_CHECKS = None
URL = "https://releases.example.invalid/eight-queens"
# The home page and contact that the signed releases name: an address
# longer than a phone's line, in large text.
HOMEPAGE = "https://eight-queens.example.invalid/releases/"
CONTACT = "eight-queens releasers <releases@eight-queens.example.invalid>"
# The versions the cases publish, each with its archive time.
EPOCHS = {"1.0.0": 1798000000, "1.0.1": 1798100000, "1.1.0": 1798200000, "1.0.2": 1798150000}
STEPS = ("written", "moved", "indices", "generation", "current")
# Where gpg's pinentry asks for a passphrase: the terminal a releaser's shell
# names, and a display.
PINENTRY_PLACES = ("GPG_TTY", "DISPLAY", "WAYLAND_DISPLAY")

scratch = None  # the module's scratch folder
made = {}  # the releases made so far, by (version, signer)
key = {}  # the throwaway release key: its GNUPGHOME and fingerprint
other = {}  # a second throwaway key, in the same GNUPGHOME: its fingerprint


def run(*command, check=True, **options):
    options.setdefault("timeout", TIMEOUT * 4)
    result = subprocess.run([str(part) for part in command], capture_output=True, text=True,
                            **options)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} failed ({result.returncode}):\n"
                             f"{result.stdout}{result.stderr}")
    return result


def sha256(path):
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


def contents(folder):
    """Every file below folder, links followed but not into .publish, by its
    path, with its bytes: what a folder holds, to hold it against itself."""
    found = {}
    for path in sorted(Path(folder).rglob("*")):
        name = path.relative_to(folder).as_posix()
        if path.is_symlink():
            found[name] = b"-> " + os.readlink(path).encode()
        elif path.is_file():
            found[name] = path.read_bytes()
    return found


def home_page(folder):
    """The project's home page, where the release's bills of materials name
    one (the build's EIGHT_QUEENS_HOMEPAGE), or None."""
    for bom in sorted(folder.glob("*.cdx.json"))[:1]:
        for ref in json.loads(bom.read_text())["metadata"]["component"].get(
                "externalReferences", []):
            if ref["type"] == "website":
                return ref["url"]
    return None


def source_archive(version, epoch):
    """A stand-in for the project's source archive: its README, licence and
    a changelog with an entry for the version."""
    changelog = (f"eight-queens ({version}) unstable; urgency=medium\n\n"
                 f"  * Release {version}, which places the queens as every release does,\n"
                 f"    on two lines.\n  * A second change.\n\n"
                 f" -- eight-queens maintainers <maintainers@example.invalid>  "
                 f"{time.strftime('%a, %d %b %Y %H:%M:%S +0000', time.gmtime(epoch))}\n")
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as archive:
        for name, data in (("README.md", (SOURCE / "README.md").read_bytes()),
                           ("LICENSE", (SOURCE / "LICENSE").read_bytes()),
                           ("packaging/changelog", changelog.encode())):
            info = tarfile.TarInfo(f"eight-queens-{version}/{name}")
            info.size, info.mtime = len(data), epoch
            archive.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def write_with_checksum(path, data):
    path.write_bytes(data)
    path.with_name(f"{path.name}.sha256").write_text(f"{sha256(path)}  {path.name}\n")


def add_sources(packages, version, epoch):
    """sources/ as the release's source targets leave it, in small: a
    stand-in for the project's source archive, and for Debian's source
    package of each version of the C library that the packages' bills of
    materials name."""
    sources = packages / "sources"
    sources.mkdir(exist_ok=True)
    write_with_checksum(sources / f"eight-queens-{version}.tar.gz",
                        source_archive(version, epoch))
    named = set()
    for bom in packages.glob("*.cdx.json"):
        named |= set(re.findall(r'"pkg:deb/[^/"]+/glibc@([^?"]+)\?arch=source', bom.read_text()))
    for glibc in sorted(urllib.parse.unquote(name) for name in named):
        bare = re.sub(r"^\d+:", "", glibc)
        files = {f"glibc_{bare.split('-')[0]}.orig.tar.xz": b"the C library's source\n",
                 f"glibc_{bare}.debian.tar.xz": f"Debian's changes for {glibc}\n".encode()}
        listed = "".join(f" {hashlib.sha256(data).hexdigest()} {len(data)} {name}\n"
                         for name, data in files.items())
        files[f"glibc_{bare}.dsc"] = (f"Format: 3.0 (quilt)\nSource: glibc\nVersion: {glibc}\n"
                                      f"Checksums-Sha256:\n{listed}").encode()
        for name, data in files.items():
            write_with_checksum(sources / name, data)


def glibc_carried():
    """The versions of the C library that the build's program carries, as
    its source packages' files name them (none for the shared runtimes)."""
    boms = " ".join(bom.read_text() for bom in made[("1.0.0", False)].glob("*.cdx.json"))
    found = re.findall(r'"pkg:deb/[^/"]+/glibc@([^?"]+)\?arch=source', boms)
    return sorted({re.sub(r"^\d+:", "", urllib.parse.unquote(version)) for version in found})


def unsigned_env():
    """The caller's environment without a setting of the project's, and with
    every signing setting set to nothing, which also overrides what the
    build's cache holds."""
    return unsigned({name: value for name, value in os.environ.items()
                     if not name.startswith("EIGHT_QUEENS_")})


def signing_env(signer=None):
    """An environment that signs with the throwaway release key, or with
    signer, another key's fingerprint, and nothing else."""
    return dict(unsigned_env(), GNUPGHOME=str(key["home"]),
                EIGHT_QUEENS_SIGNING_KEY=signer or key["fingerprint"])


def release(version, signed=False):
    """PACKAGES of the version, as the native workflow leaves it, in small:
    its .deb, .rpm and .tar.gz packed by cpack from the build, unsigned or,
    where signed is true, signed by the release key or, where it names it,
    by the other key, and sources/ with the project's source archive. Made
    once; each case gets a copy."""
    if (version, signed) not in made:
        suffix = {False: "", True: "-signed"}.get(signed, f"-signed-by-{signed}")
        folder = scratch / f"packages-{version}{suffix}"
        env = dict(unsigned_env() if not signed else
                   signing_env(other["fingerprint"] if signed == "other" else None),
                   SOURCE_DATE_EPOCH=str(EPOCHS[version]))
        # A signed release names its home page and contact, as a releaser's
        # build does, whatever the build under test names.
        facts = json.loads((BUILD / "packing-facts.json").read_text())
        if signed:
            facts.update(homepage=HOMEPAGE, contact=CONTACT)
        (scratch / f"facts{suffix}.json").write_text(json.dumps(facts))
        run("cpack", "--config", BUILD / "CPackConfig.cmake", "-B", folder,
            "-D", f"CPACK_PACKAGE_VERSION={version}",
            "-D", f"CPACK_EIGHT_QUEENS_FACTS={scratch / f'facts{suffix}.json'}", env=env)
        shutil.rmtree(folder / "_CPack_Packages")
        add_sources(folder, version, EPOCHS[version])
        made[(version, signed)] = folder
    copy = Path(tempfile.mkdtemp(dir=scratch)) / "packages"
    shutil.copytree(made[(version, signed)], copy)
    return copy


def setUpModule():
    global scratch
    folder = tempfile.TemporaryDirectory(prefix="eight-queens-publish-")
    unittest.addModuleCleanup(folder.cleanup)
    scratch = Path(folder.name)
    # Each tool the cases run, with the Debian package that brings it.
    tools = {"cpack": "cmake", "dpkg-deb": "dpkg", "dpkg-shlibdeps": "dpkg-dev",
             "apt-ftparchive": "apt-utils", "rpmbuild": "rpm", "createrepo_c": "createrepo-c",
             "gpg": "gpg", "gpgv": "gpgv", "xz": "xz-utils"}
    missing = [f"{tool} ({package})" for tool, package in tools.items() if not shutil.which(tool)]
    debian = run("/usr/bin/python3", "-c", "import debian.deb822", check=False).returncode == 0
    if not debian:
        missing.append("python3-debian for /usr/bin/python3")
    if not BUILD or not (BUILD / "CPackConfig.cmake").exists():
        missing.append("a configured build (--build)")
    if missing:
        if IN_CI:
            raise RuntimeError(f"the publishing tests need {', '.join(missing)}")
        raise unittest.SkipTest(f"not installed: {', '.join(missing)}")
    home = scratch / "gnupg"
    home.mkdir(mode=0o700)
    env = dict(os.environ, GNUPGHOME=str(home))
    unittest.addModuleCleanup(run, "gpgconf", "--kill", "all", env=env, check=False)
    fingerprints = []
    for who in ("release", "someone-else"):
        run("gpg", "--batch", "--passphrase", "", "--quick-gen-key",
            f"eight-queens test <{who}@eight-queens.invalid>", "ed25519", "sign", "2y", env=env)
        listing = run("gpg", "--batch", "--with-colons", "--list-keys",
                      f"{who}@eight-queens.invalid", env=env).stdout
        fingerprints.append(re.search(r"(?m)^fpr:+([0-9A-F]+):", listing).group(1))
    key.update(home=home, fingerprint=fingerprints[0])
    other.update(fingerprint=fingerprints[1])
    keyring = scratch / "keyring.pgp"
    keyring.write_bytes(subprocess.run(["gpg", "--batch", "--export", key["fingerprint"]],
                                       capture_output=True, env=env, check=True).stdout)
    key["keyring"] = keyring


def publish(packages, out, *options, env=None, check=True, **popen):
    """Runs publish-release; returns its result."""
    result = run(PUBLISH, "--url", URL, "--only", "amd64", *options, packages, out,
                 env=env or unsigned_env(), check=False, **popen)
    if check and result.returncode != 0:
        raise AssertionError(f"publish-release failed ({result.returncode}):\n{result.stdout}"
                             f"{result.stderr}")
    return result


def index_of(out):
    return json.loads((out / ".publish/current/releases.json").read_text())


def verify(test, signature, signed):
    result = run("gpgv", "--keyring", key["keyring"], signature, *([signed] if signed else []),
                 check=False)
    test.assertEqual(result.returncode, 0, f"{signature}: {result.stderr}")


def release_indices(dists):
    """The files a Release names below its folder, with their SHA-256."""
    text = (dists / "Release").read_text()
    block = text.split("\nSHA256:\n", 1)[1]
    return {line.split()[2]: line.split()[0] for line in block.splitlines()
            if line.startswith(" ")}


def repomd_files(repodata):
    return re.findall(r'<location href="repodata/([^"]+)"', (repodata / "repomd.xml").read_text())


class Publisher(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(dir=scratch))
        self.out = self.folder / "www" / "release"
        self.out.parent.mkdir()

    def assert_whole(self, out, versions, signed=False, beside=()):
        """OUT serves the versions, whole: every file the index lists is
        there with its SHA-256, each version's SHA256SUMS checks out, the
        repositories' indices name files that are there, the signatures
        check out, and nothing of a publish is left over."""
        index = index_of(out)
        self.assertEqual(sorted(index["versions"]), sorted(versions))
        for version, record in index["versions"].items():
            for name, digest in record["files"].items():
                self.assertEqual(sha256(out / version / name), digest, f"{version}/{name}")
            checked = run("sha256sum", "-c", "--quiet", "SHA256SUMS", cwd=out / version,
                          check=False)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
            if signed:
                verify(self, out / version / "SHA256SUMS.asc", out / version / "SHA256SUMS")
        for name, digest in index["packages"].items():
            self.assertEqual(sha256(out / name), digest, name)
        dists = out / "debian/dists/stable"
        for name, digest in release_indices(dists).items():
            self.assertEqual(sha256(dists / name), digest, name)
            self.assertEqual(sha256(dists / Path(name).parent / "by-hash/SHA256" / digest),
                             digest)
        repodata = out / "rpm/x86_64/repodata"
        for name in repomd_files(repodata):
            self.assertTrue((repodata / name).is_file(), name)
        if signed:
            verify(self, dists / "InRelease", None)
            verify(self, dists / "Release.gpg", dists / "Release")
            verify(self, repodata / "repomd.xml.asc", repodata / "repomd.xml")
        packages = (dists / "main/binary-amd64/Packages").read_text()
        self.assertEqual(sorted(re.findall(r"(?m)^Version: (.+)$", packages)), sorted(versions))
        self.assert_nothing_left(out, beside)

    def assert_nothing_left(self, out, beside=()):
        tool = out / ".publish"
        self.assertEqual(list((tool / "scratch").iterdir()), [], "left in scratch")
        self.assertLessEqual(len(list((tool / "generations").iterdir())), 4)
        self.assertEqual(sorted(path.name for path in out.parent.iterdir()),
                         sorted([out.name, *beside]), "left beside OUT")


class Publishing(Publisher):
    def test_lays_out_the_version_its_repositories_and_the_links_to_the_newest(self):
        packages = release("1.0.0")
        said = publish(packages, self.out, "--url", URL + "/").stdout
        self.assertIn("nothing signed", said)
        version = self.out / "1.0.0"
        for name in contents(packages):
            self.assertEqual((version / name).read_bytes(), (packages / name).read_bytes(), name)
        self.assertEqual((self.out / "eight-queens.sources").read_text(), (
            f"Types: deb\nURIs: {URL}/debian\nSuites: stable\nComponents: main\n"
            "Signed-By: /etc/apt/keyrings/eight-queens-archive-keyring.pgp\n"))
        repo = (self.out / "eight-queens.repo").read_text()
        for line in (f"baseurl={URL}/rpm/$basearch", "gpgcheck=1", "repo_gpgcheck=1",
                     f"gpgkey={URL}/eight-queens-archive-keyring.asc",
                     "skip_if_unavailable=False", "metadata_expire=6h"):
            self.assertIn(f"\n{line}\n", repo)
        self.assertTrue("`metadata_expire=6h`" in (SOURCE / "README.md").read_text(),
                        "the README does not say how long dnf keeps the metadata")
        sums = dict(reversed(line.split("  ", 1))
                    for line in (version / "SHA256SUMS").read_text().splitlines())
        self.assertEqual(set(sums), set(contents(packages)) | {
            "index.html", "README.md", "LICENSE"})
        release_text = (self.out / "debian/dists/stable/Release").read_text()
        self.assertIn(f"\nDate: {email.utils.formatdate(EPOCHS['1.0.0'], usegmt=True)}\n",
                      release_text)
        self.assertRegex(release_text, r"(?m)^Acquire-By-Hash: yes$")
        self.assertEqual(os.readlink(self.out / "index.html"), ".publish/current/index.html")
        # A version's files carry its archive time; what a publish changes,
        # the time of the publish.
        self.assertEqual({path.stat().st_mtime for path in version.rglob("*")},
                         {EPOCHS["1.0.0"]})
        self.assertGreater((self.out / "index.html").stat().st_mtime, time.time() - 600)
        modes = {oct(path.stat().st_mode & 0o777) for path in [self.out, *self.out.rglob("*")]
                 if not path.is_symlink()}
        self.assertEqual(modes, {"0o755", "0o644"})
        self.assert_whole(self.out, ["1.0.0"])

    def test_the_same_packages_give_the_same_bytes_wherever_and_whenever_published(self):
        packages = release("1.0.0")
        publish(packages, self.out)
        elsewhere = self.folder / "elsewhere"
        elsewhere.mkdir()
        env = dict(unsigned_env(), SOURCE_DATE_EPOCH="1700000000", TZ="JST-9", LC_ALL="C")
        run("sh", "-c", 'umask 077 && exec "$@"', "-", PUBLISH, "--url", URL, "--only", "amd64",
            packages, elsewhere / "out", env=env, cwd=elsewhere)
        self.assertEqual(contents(elsewhere / "out"), contents(self.out))

    def test_the_command_it_names_publishes_an_earlier_tools_release_again(self):
        """An OUT of the publish-release that kept one release: the packages
        at its top, beside what that tool wrote of its own."""
        packages = release("1.0.0")
        earlier = self.out.parent / "earlier"
        shutil.copytree(packages, earlier)
        for name in ("SHA256SUMS", "SHA256SUMS.asc", "index.html", "eight-queens.html",
                     "eight-queens.repo", "eight-queens-archive-keyring.pgp",
                     "debian/dists/stable/Release", "debian/pool/main/e/eight-queens/x.deb",
                     "rpm/x86_64/repodata/repomd.xml", "authenticode/eight-queens.exe.sig"):
            (earlier / name).parent.mkdir(parents=True, exist_ok=True)
            (earlier / name).write_text("what the earlier tool wrote\n")
        (earlier / "eight-queens.sources").write_text(f"Types: deb\nURIs: {URL}/debian\n")
        refused = publish(release("1.0.1"), earlier, check=False)
        command = re.search(r"`(mv .*)`$", refused.stderr.strip()).group(1)
        run("sh", "-c", command.replace("tools/publish-release", f"{PUBLISH} --only amd64"),
            env=unsigned_env())
        # The release it kept, in a folder of its version: what the workflows
        # packed, and none of what the earlier tool wrote.
        published = contents(earlier / "1.0.0")
        self.assertEqual({name: published.get(name) for name in contents(packages)},
                         contents(packages))
        self.assertNotIn("authenticode/eight-queens.exe.sig", published)
        self.assert_whole(earlier, ["1.0.0"], beside=["earlier.old"])

    def test_without_url_it_keeps_the_one_given_before_and_refuses_what_is_no_address(self):
        result = run(PUBLISH, "--only", "amd64", release("1.0.0"), self.out, env=unsigned_env())
        self.assertRegex(result.stdout, r"no release page, eight-queens.sources or "
                                        r"eight-queens.repo: they need --url")
        self.assertFalse(os.path.lexists(self.out / "index.html"))
        publish(release("1.0.1"), self.out)
        run(PUBLISH, "--only", "amd64", release("1.1.0"), self.out, env=unsigned_env())
        self.assertIn(f"{URL}/debian", (self.out / "eight-queens.sources").read_text())
        for url in ("releases.example.invalid", "https://example.invalid/a b",
                    "https://example.invalid/\nSigned-By: /tmp/k", "ftp://example.invalid/",
                    'https://example.invalid/"><script>'):
            with self.subTest(url=url):
                refused = publish(release("1.1.0"), self.out, "--url", url, check=False)
                self.assertNotEqual(refused.returncode, 0)
                self.assertIn("is not an http or https address", refused.stderr)


class Versions(Publisher):
    """Every version is kept, as it was published, and the repositories list
    them all."""

    def test_keeps_every_version_and_an_older_one_published_later_leaves_the_newest(self):
        kept = {}
        for version in ("1.0.0", "1.0.1", "1.1.0", "1.0.2"):
            publish(release(version), self.out)
            kept[version] = contents(self.out / version)
            newest = "1.1.0" if version == "1.0.2" else version
            page = (self.out / "index.html").read_text()
            self.assertIn(f"<h1>eight-queens {newest}</h1>", page)
            for earlier in kept:
                self.assertEqual(contents(self.out / earlier), kept[earlier], earlier)
                self.assertIn(f'href="{earlier}/index.html"', page)
        self.assert_whole(self.out, list(kept))
        index = index_of(self.out)
        # apt's Date only goes forward, even for an older version published last.
        self.assertEqual(index["date"], EPOCHS["1.1.0"] + 1)
        repodata = self.out / "rpm/x86_64/repodata"
        primary, = [repodata / name for name in repomd_files(repodata)
                    if name.endswith("-primary.xml.gz")]
        listed = re.findall(r'<version epoch="0" ver="([^"]+)"',
                            gzip.decompress(primary.read_bytes()).decode())
        self.assertEqual(sorted(listed), sorted(kept))
        releases = re.findall(r'href="([0-9.]+)/index.html"', (self.out / "index.html").read_text())
        self.assertEqual(releases, ["1.1.0", "1.0.2", "1.0.1", "1.0.0"])

    def test_publishing_a_version_again_changes_nothing_and_other_bytes_are_refused(self):
        publish(release("1.0.0"), self.out)
        publish(release("1.0.1"), self.out)
        before = contents(self.out)
        # Every date, but the scratch folder's own, in which the publish
        # found that it had nothing to change.
        dates = lambda: {path: path.lstat().st_mtime for path in self.out.rglob("*")
                         if path != self.out / ".publish/scratch"}
        times = dates()
        again = publish(release("1.0.0"), self.out)
        self.assertIn("1.0.0 is published already, with these very files", again.stdout)
        self.assertEqual(contents(self.out), before)
        self.assertEqual(dates(), times)
        other = release("1.0.1")
        (other / "sources/eight-queens-1.0.1.tar.gz").write_bytes(b"another source\n")
        (other / "sources/eight-queens-1.0.1.tar.gz.sha256").write_text(
            f"{sha256(other / 'sources/eight-queens-1.0.1.tar.gz')}  eight-queens-1.0.1.tar.gz\n")
        refused = publish(other, self.out, check=False)
        self.assertEqual(refused.returncode, 1)
        self.assertEqual(refused.stderr, "publish-release: 1.0.1 is published with other files: "
                                         "raise the version\n")
        self.assertEqual(contents(self.out), before)

    def test_a_client_that_read_the_indices_before_a_publish_finds_all_they_name_after(self):
        publish(release("1.0.0"), self.out)
        dists, repodata = self.out / "debian/dists/stable", self.out / "rpm/x86_64/repodata"
        named = release_indices(dists)
        metadata = repomd_files(repodata)
        for version in ("1.0.1", "1.1.0"):
            publish(release(version), self.out)
        for name, digest in named.items():
            by_hash = dists / Path(name).parent / "by-hash/SHA256" / digest
            self.assertEqual(sha256(by_hash), digest, name)
        for name in metadata:
            self.assertTrue((repodata / name).is_file(), name)


class Refusals(Publisher):
    """Each refusal changes nothing, in OUT or PACKAGES, and says why in
    one line."""

    def assert_refused(self, packages, out, words, *options, env=None, **popen):
        before = (contents(packages), contents(out) if out.exists() else None,
                  sorted(p.name for p in out.parent.iterdir()))
        refused = publish(packages, out, *options, env=env, check=False, **popen)
        self.assertEqual(refused.returncode, 1, refused.stdout + refused.stderr)
        self.assertEqual(len(refused.stderr.splitlines()), 1, refused.stderr)
        self.assertRegex(refused.stderr, rf"^publish-release: {words}")
        self.assertEqual((contents(packages), contents(out) if out.exists() else None,
                          sorted(p.name for p in out.parent.iterdir())), before)

    def test_refuses_an_out_that_is_not_its_own_or_that_overlaps_the_packages(self):
        packages = release("1.0.0")
        site = self.out.parent / "site"
        (site / "blog").mkdir(parents=True)
        (site / "index.html").write_text("<p>a web site</p>\n")
        (site / "blog/post.html").write_text("<p>a post</p>\n")
        file = self.out.parent / "a-file"
        file.write_text("a file\n")
        earlier = self.out.parent / "earlier"
        (earlier / "debian/dists/stable").mkdir(parents=True)
        (earlier / "SHA256SUMS").write_text("")
        (earlier / "eight-queens.sources").write_text(f"URIs: {URL}/debian\n")
        for name, out, words in (
            ("a web site", site, rf"{site} is not a release folder that publish-release made"),
            ("an empty folder", self.out.parent / "empty",
             r".*empty is not a release folder that publish-release made"),
            ("a file", file, rf"{file} is a file, not a release folder"),
            ("the packages folder", packages, r".* is, holds or lies in the packages folder"),
            ("inside the packages folder", packages / "out",
             r".* is, holds or lies in the packages folder"),
            ("holding the packages folder", packages.parent,
             r".* is, holds or lies in the packages folder"),
            ("what an earlier publish-release wrote", earlier,
             rf"{earlier} holds the one release that an earlier publish-release kept: .*`mv "
             rf"{earlier} {earlier}.old && tools/publish-release --url {URL} {earlier}.old "
             rf"{earlier}`$"),
        ):
            with self.subTest(name):
                (self.out.parent / "empty").mkdir(exist_ok=True)
                self.assert_refused(packages, out, words)

    def test_follows_a_linked_out_and_keeps_the_link(self):
        real = self.folder / "real"
        real.mkdir()
        os.symlink(real / "release", self.out)
        publish(release("1.0.0"), self.out)
        self.assertTrue(self.out.is_symlink())
        self.assertTrue((real / "release/1.0.0/SHA256SUMS").is_file())

    def test_refuses_what_is_not_a_whole_release_naming_each_file(self):
        publish(release("1.0.0"), self.out)
        deb, rpm = "eight-queens_1.0.1_amd64.deb", "eight-queens-1.0.1-1.x86_64.rpm"

        def write(name, data):
            return lambda folder: (folder / name).write_bytes(data)

        def old_rpm(folder):
            (folder / "old").mkdir()
            shutil.copyfile(made[("1.0.0", False)] / rpm.replace("1.0.1", "1.0.0"),
                            folder / "old" / rpm.replace("1.0.1", "1.0.0"))

        def older(folder):
            for name in os.listdir(release("1.0.0")):
                if name.startswith("eight-queens_"):
                    shutil.copyfile(made[("1.0.0", False)] / name, folder / name)

        def future(folder):
            for bom in folder.glob("*.cdx.json"):
                data = json.loads(bom.read_text())
                data["metadata"]["timestamp"] = "2099-01-01T00:00:00Z"
                bom.write_text(json.dumps(data))

        def without_packers(folder):
            """The .deb's build record, with no tool's path."""
            bom = folder / f"{deb}.cdx.json"
            data = json.loads(bom.read_text())
            for part in data["formulation"][0]["components"]:
                part["properties"] = []
            bom.write_text(json.dumps(data))

        for name, change, words, options in (
            ("a stray file", write("notes.txt", b"notes\n"),
             r"notes.txt: neither an artifact of eight-queens 1.0.1", []),
            ("an old .rpm in a folder", old_rpm,
             rf"old/{re.escape(rpm.replace('1.0.1', '1.0.0'))}: neither an artifact", []),
            ("a .deb without its bill of materials", lambda f: (f / f"{deb}.cdx.json").unlink(),
             rf"{deb} has no {deb}.cdx.json beside it", []),
            ("a .deb that its checksum does not describe", write(deb, b"another .deb"),
             rf"{deb} does not match its checksum", []),
            ("packages of two versions", older, r"the packages are of more than one version", []),
            ("packages dated in the future", future,
             r"the packages are dated .* later than this machine's clock", []),
            ("a build record without its packers", without_packers,
             rf".* fails the release check .*: {deb}: its build record lacks the packers "
             rf"dpkg-deb, tar", []),
            ("the amd64 files without --only", lambda f: None,
             r"the release lacks eight-queens_1.0.1_arm64.deb, .*: run the workflows "
             r"that make them, or name the machines it is for with --only", ["--only", ""]),
            ("a machine --only does not know", lambda f: None,
             r"--only names sparc, which the release has no files for", ["--only", "sparc"]),
            # Of a static program, the C library's source too.
            ("no sources", lambda f: shutil.rmtree(f / "sources"),
             r"sources/ lacks eight-queens-1.0.1.tar.gz"
             + "".join(f", glibc_{re.escape(bare)}\\.dsc" for bare in glibc_carried())
             + r", which the release owes", []),
            ("a source that its checksum does not describe",
             write("sources/eight-queens-1.0.1.tar.gz", b"changed"),
             r"sources/eight-queens-1.0.1.tar.gz does not match its checksum", []),
        ):
            with self.subTest(name):
                packages = release("1.0.1")
                change(packages)
                self.assert_refused(packages, self.out, words, *options)

    def test_refuses_incomplete_sources_of_the_c_library(self):
        publish(release("1.0.0"), self.out)
        # A version of the C library that no release carries, beside those a
        # static program's bills of materials name.
        files = {"glibc_2.99.orig.tar.xz": b"the C library's source\n",
                 "glibc_2.99-1.debian.tar.xz": b"Debian's changes\n"}
        listed = "".join(f" {hashlib.sha256(data).hexdigest()} {len(data)} {name}\n"
                         for name, data in files.items())
        files["glibc_2.99-1.dsc"] = (f"Format: 3.0 (quilt)\nSource: glibc\nVersion: 2.99-1\n"
                                     f"Checksums-Sha256:\n{listed}").encode()

        def sources(*leaving_out, changing=None):
            def change(folder):
                for name, data in files.items():
                    if name in leaving_out:
                        continue
                    data = b"another source\n" if name == changing else data
                    (folder / "sources" / name).write_bytes(data)
                    (folder / "sources" / f"{name}.sha256").write_text(
                        f"{hashlib.sha256(data).hexdigest()}  {name}\n")
            return change

        for name, change, words in (
            ("a lone .orig.tar.xz", sources("glibc_2.99-1.dsc", "glibc_2.99-1.debian.tar.xz"),
             r"sources/glibc_2.99.orig.tar.xz belongs to no source package"),
            ("a file its .dsc names missing", sources("glibc_2.99-1.debian.tar.xz"),
             r"sources/glibc_2.99-1.dsc names glibc_2.99-1.debian.tar.xz, which sources/ lacks"),
            ("a file its .dsc names changed", sources(changing="glibc_2.99.orig.tar.xz"),
             r"sources/glibc_2.99.orig.tar.xz is not the file that sources/glibc_2.99-1.dsc "
             r"names"),
        ):
            with self.subTest(name):
                packages = release("1.0.1")
                change(packages)
                self.assert_refused(packages, self.out, words)

    def test_a_signed_release_folder_stays_signed_by_its_key(self):
        publish(release("1.0.0", signed=True), self.out, env=signing_env())
        self.assert_refused(release("1.0.1"), self.out,
                            rf".* is signed by the release key {key['fingerprint']}: publish with "
                            rf"EIGHT_QUEENS_SIGNING_KEY")
        self.assert_refused(release("1.0.1", signed=True), self.out,
                            r"gpg has no secret key 0123456789ABCDEF",
                            env=dict(signing_env(), EIGHT_QUEENS_SIGNING_KEY="0123456789ABCDEF"))
        self.assert_refused(release("1.0.1"), self.out,
                            r"eight-queens-1.0.1-1.x86_64.rpm is not signed", env=signing_env())
        # Packed signed by another key, the .rpm would install only for a
        # user who trusts that key too.
        self.assert_refused(release("1.0.1", signed="other"), self.out,
                            rf"eight-queens-1.0.1-1.x86_64.rpm is signed by the key "
                            rf"{other['fingerprint'][-16:].lower()}, not by the release key "
                            rf"{key['fingerprint']}$", env=signing_env())

    def test_a_passphrase_it_cannot_ask_for_stops_it_in_one_line(self):
        home = self.folder / "gnupg"
        home.mkdir(mode=0o700)
        # No terminal and no display that a pinentry could ask at, whatever
        # the caller's shell names.
        env = {name: value for name, value in unsigned_env().items()
               if name not in PINENTRY_PLACES}
        env["GNUPGHOME"] = str(home)
        run("gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", "a secret",
            "--quick-gen-key", "eight-queens guarded <guarded@eight-queens.invalid>", "ed25519",
            "sign", "2y", env=env)
        # No passphrase cached: the agent that made the key is gone.
        run("gpgconf", "--kill", "all", env=env)
        self.addCleanup(run, "gpgconf", "--kill", "all", env=env, check=False)
        listing = run("gpg", "--batch", "--with-colons", "--list-keys", env=env).stdout
        guarded = re.search(r"(?m)^fpr:+([0-9A-F]+):", listing).group(1)
        self.assert_refused(release("1.0.0"), self.out,
                            rf"gpg cannot ask for the passphrase of {guarded} without a terminal: "
                            rf".* EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE$",
                            env=dict(env, EIGHT_QUEENS_SIGNING_KEY=guarded),
                            stdin=subprocess.DEVNULL, start_new_session=True)
        # gpg removes what it wrote where it fails: never a device.
        self.assertTrue(Path(os.devnull).is_char_device(), f"{os.devnull} is gone")


class Interruptions(Publisher):
    """A publish killed or interrupted at any step, or stopped by a full disk,
    leaves OUT serving the old state or the new one, whole; the next publish
    clears what it left."""

    def start(self, packages, step, env=None):
        """A publish that stops at a step and waits there, once it says so."""
        env = dict(env or unsigned_env(), EIGHT_QUEENS_PUBLISH_HOOK=f"pause:{step}")
        process = subprocess.Popen([PUBLISH, "--url", URL, "--only", "amd64", packages, self.out],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, env=env)
        self.addCleanup(lambda: process.poll() is None and (process.kill(), process.wait()))
        line = process.stderr.readline()
        self.assertEqual(line, f"publish-release: paused at {step}\n")
        return process

    def test_killed_at_any_step_it_leaves_the_old_or_the_new_release_whole(self):
        for step in STEPS:
            with self.subTest(step):
                self.setUp()
                publish(release("1.0.0", signed=True), self.out, env=signing_env())
                killed = publish(release("1.0.1", signed=True), self.out, env=dict(
                    signing_env(), EIGHT_QUEENS_PUBLISH_HOOK=f"kill:{step}"), check=False)
                self.assertEqual(killed.returncode, -signal.SIGKILL)
                index = index_of(self.out)
                served = ["1.0.0", "1.0.1"] if step == "current" else ["1.0.0"]
                self.assertEqual(sorted(index["versions"]), served)
                self.assert_consistent(served)
                publish(release("1.0.1", signed=True), self.out, env=signing_env())
                self.assert_whole(self.out, ["1.0.0", "1.0.1"], signed=True)
                versions = [p.name for p in self.out.iterdir() if p.name[:1].isdigit()]
                self.assertEqual(sorted(versions), ["1.0.0", "1.0.1"])

    def assert_consistent(self, versions):
        """What OUT serves is whole, though a killed publish may have left
        files that no index names."""
        index = index_of(self.out)
        for version in versions:
            for name, digest in index["versions"][version]["files"].items():
                self.assertEqual(sha256(self.out / version / name), digest)
        dists = self.out / "debian/dists/stable"
        verify(self, dists / "InRelease", None)
        for name, digest in release_indices(dists).items():
            self.assertEqual(sha256(dists / name), digest)
        repodata = self.out / "rpm/x86_64/repodata"
        verify(self, repodata / "repomd.xml.asc", repodata / "repomd.xml")
        for name in repomd_files(repodata):
            self.assertTrue((repodata / name).is_file())

    def test_an_interrupt_undoes_the_publish_with_the_shells_status(self):
        publish(release("1.0.0"), self.out)
        before = contents(self.out)
        for number, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143),
                               (signal.SIGHUP, 129)):
            for step in ("written", "moved", "generation"):
                with self.subTest(signal=number.name, step=step):
                    process = self.start(release("1.0.1"), step)
                    process.send_signal(number)
                    process.stdin.write("\n")
                    process.stdin.flush()
                    said = process.communicate(timeout=TIMEOUT)[0]
                    self.assertEqual(process.returncode, status)
                    self.assertEqual(said.strip(), f"publish-release: interrupted by "
                                                   f"{number.name}: {self.out} is as it was")
                    self.assertEqual(contents(self.out), before)
                    self.assert_nothing_left(self.out)

    def test_a_second_publish_stops_while_the_first_is_writing(self):
        publish(release("1.0.0"), self.out)
        first = self.start(release("1.0.1"), "moved")
        second = publish(release("1.1.0"), self.out, check=False)
        self.assertEqual(second.returncode, 1)
        self.assertEqual(second.stderr, f"publish-release: another publish (process "
                                        f"{first.pid}) is writing {self.out}: wait for it to "
                                        f"end, then publish again\n")
        first.stdin.write("\n")
        first.stdin.flush()
        first.communicate(timeout=TIMEOUT)
        self.assertEqual(first.returncode, 0)
        self.assert_whole(self.out, ["1.0.0", "1.0.1"])

    def test_a_full_disk_stops_it_in_one_line_and_changes_nothing(self):
        if os.geteuid() != 0:
            require(self, False, "mounting a small file system needs root")
        disk = self.folder / "disk"
        disk.mkdir()
        run("mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", disk)
        self.addCleanup(run, "umount", disk, check=False)
        self.out = disk / "release"
        publish(release("1.0.0"), self.out)
        before = contents(self.out)
        # What is left of the disk holds less than the new release.
        free = os.statvfs(disk)
        (disk / "filler").write_bytes(b"\0" * (free.f_bavail * free.f_frsize - 16384))
        refused = publish(release("1.0.1"), self.out, check=False)
        self.assertEqual(refused.returncode, 1, refused.stdout + refused.stderr)
        self.assertRegex(refused.stderr, r"^publish-release: .*no space left on its file system: "
                                         r"nothing more was published\n$")
        (disk / "filler").unlink()
        self.assertEqual(contents(self.out), before)
        self.assertEqual(list((self.out / ".publish/scratch").iterdir()), [])


class Durability(Publisher):
    def test_every_file_and_folder_is_flushed_before_the_rename_that_publishes_it(self):
        """Read from strace's log of the publish: each rename that puts
        something in place below OUT comes after a flush of every file and
        folder it puts there, and before a flush of the folder it is put in."""
        strace = require_tool(self, "strace", needed=IN_CI and sys.platform == "linux")
        publish(release("1.0.0"), self.out)
        log = self.folder / "strace.log"
        traced = run(strace, "-f", "-qq", "-y", "-o", log, "-e",
                     "trace=fsync,rename,renameat,renameat2", PUBLISH, "--url", URL, "--only",
                     "amd64", release("1.0.1"), self.out, env=unsigned_env(), check=False)
        self.assertEqual(traced.returncode, 0, traced.stderr)
        flushes, renames = [], []
        for number, line in enumerate(log.read_text().splitlines()):
            if found := re.search(r"\bfsync\(\d+<([^>]+)>\) = 0", line):
                flushes.append((found.group(1), number))
            elif found := re.search(r'\brename(?:at2?)?\((?:-?\w+, )?"([^"]+)", (?:-?\w+, )?'
                                    r'"([^"]+)"(?:, \w+)?\) = 0', line):
                renames.append((number, Path(found.group(1)), Path(found.group(2))))
        first = {}
        for path, number in flushes:
            first.setdefault(path, number)
        scratch_folder = self.out / ".publish/scratch"
        published = [(n, made, path) for n, made, path in renames
                     if scratch_folder not in path.parents and path.parent != scratch_folder]
        # The version, its two packages, the generation and the link that
        # makes it current (the links into it are there from the first).
        self.assertEqual(len(published), 5, published)
        for number, made, path in published:
            below = [] if path.is_symlink() or not path.is_dir() else sorted(path.rglob("*"))
            for placed in [path, *below]:
                if placed.is_symlink():
                    continue
                was = made / placed.relative_to(path)
                with self.subTest(str(placed)):
                    self.assertLess(first.get(str(was), float("inf")), number,
                                    f"{was} was not flushed before it was put in place")
            self.assertTrue(any(flushed == str(path.parent) and later > number
                                for flushed, later in flushes),
                            f"{path.parent} was not flushed after {path.name} was put in it")


class Links(html.parser.HTMLParser):
    """Every address that a page refers to."""

    def __init__(self):
        super().__init__()
        self.found = []

    def handle_starttag(self, tag, attributes):
        self.found += [value for name, value in attributes if name in ("href", "src")]


class Page(Publisher):
    """The release page, signed, read as it is and in a real browser."""

    def setUp(self):
        super().setUp()
        publish(release("1.0.0", signed=True), self.out, env=signing_env())
        publish(release("1.0.1", signed=True), self.out, env=signing_env())
        self.page = (self.out / "index.html").read_text()

    def test_names_the_key_every_file_with_its_size_and_links_only_into_out(self):
        # The fingerprint as gpg --fingerprint prints it, in groups of four.
        printed = run("gpg", "--fingerprint", key["fingerprint"],
                      env=dict(os.environ, GNUPGHOME=str(key["home"]))).stdout.splitlines()[1]
        shown = re.search(r'<p class="fingerprint"><code>(.*?)</code>', self.page).group(1)
        self.assertEqual(re.sub(r"<[^>]+>", "", shown).replace("\u00a0", " "), printed.strip())
        self.assertIn("<h1>eight-queens 1.0.1</h1>", self.page)
        # Each machine's heading, as the target table's description column
        # names it.
        described = {row.debian: row.description for row in targets.read(SOURCE)}
        headings = re.findall(r'<h3 id="machine-([^"]+)">(.*?)</h3>', self.page)
        self.assertEqual([machine for machine, _ in headings], ["amd64"])
        for machine, heading in headings:
            self.assertEqual(html.unescape(heading), described[machine], machine)
        self.assertIn("2026-12-24", self.page)
        self.assertIn("<li>Release 1.0.1, which places the queens as every release does, on two "
                      "lines.</li>", self.page)
        readme = (SOURCE / "README.md").read_text()
        for step in re.findall(r'<pre class="command"[^>]*><code>(.*?)</code></pre>', self.page):
            step = html.unescape(step)
            if URL in step or step.endswith("install eight-queens"):
                with self.subTest(step):
                    self.assertTrue(step.replace(URL, "RELEASES") in readme,
                                    f"the README's steps lack the page's {step}")
        links = Links()
        links.feed(self.page)
        anchors = set(re.findall(r' id="([^"]+)"', self.page))
        for address in links.found:
            if address.startswith("#"):
                self.assertIn(address[1:], anchors)
                continue
            if address.startswith("data:") or address == home_page(self.out / "1.0.1"):
                continue
            with self.subTest(address):
                self.assertNotIn("+", address)
                from urllib.parse import unquote
                self.assertTrue((self.out / unquote(address)).is_file(), "links outside OUT")
        for name in contents(self.out / "1.0.1"):
            if "/" not in name and name.endswith((".deb", ".rpm", ".tar.gz")):
                with self.subTest(name):
                    path = self.out / "1.0.1" / name
                    self.assertRegex(self.page, rf'href="1.0.1/{re.escape(name)}">.*?'
                                                rf'{path.stat().st_size:,} bytes.*?'
                                                rf'<code>{sha256(path)}</code>')
        policy = re.search(r'http-equiv="Content-Security-Policy" content="([^"]+)"', self.page)
        self.assertRegex(policy.group(1), r"^default-src 'none'; style-src 'sha256-")

    def test_fits_a_phone_large_text_and_a_400_percent_zoom_and_axe_core_finds_nothing(self):
        from page_test import AXE, ENTER, Chromium
        axe = BROWSER_CHECKS and BROWSER_CHECKS / "node_modules/axe-core/axe.min.js"
        axe = require(self, axe and axe.exists() and axe.read_text(),
                      "axe-core is not installed (the browser-checks build step)")
        # A desktop, a phone, a desktop zoomed to 400% (320 CSS px, less the
        # window's own scrollbar) and a phone whose text is twice the size.
        for view, scheme in (("desktop", "light"), ("desktop", "dark"), ("phone", "light"),
                             ("phone", "dark"), ("zoomed", "light"), ("large text", "light")):
            with self.subTest(view=view, scheme=scheme):
                browser = Chromium(self, scheme, phone=view in ("phone", "large text"))
                if view == "zoomed":
                    browser.devtools("Emulation.setDeviceMetricsOverride", width=320, height=200,
                                     deviceScaleFactor=4, mobile=False)
                browser.open(self.out / "index.html")
                if view == "large text":
                    browser.script("document.documentElement.style.fontSize = '200%';")
                shown = browser.script(
                    "const root = document.documentElement;"
                    "return {width: root.scrollWidth, room: root.clientWidth, background: "
                    "getComputedStyle(document.body).backgroundColor, "
                    "copies: document.querySelectorAll('.copyable button').length, "
                    # Each command on one line: one line box for its text.
                    "wrapped: [...document.querySelectorAll('pre.command code')].filter("
                    "(code) => code.getClientRects().length !== 1 || "
                    "code.textContent.includes('\\n')).map((code) => code.textContent), "
                    # Targets of 24 by 24 CSS px at least.
                    "small: [...document.querySelectorAll('button')].map((button) => "
                    "button.getBoundingClientRect()).filter((box) => box.width < 24 || "
                    "box.height < 24).length, "
                    # A list drawn without markers, which WebKit no longer calls
                    # a list unless its role says so.
                    "unlisted: [...document.querySelectorAll('ul, ol')].filter((list) => "
                    "getComputedStyle(list).listStyleType === 'none' && "
                    "list.getAttribute('role') !== 'list').length};")
                self.assertLessEqual(shown["width"], shown["room"], "the page scrolls sideways")
                self.assertGreater(shown["copies"], 5, "no copy buttons")
                self.assertEqual(shown["wrapped"], [], "commands wrapped")
                self.assertEqual(shown["small"], 0, "copy buttons smaller than 24 by 24 px")
                self.assertEqual(shown["unlisted"], 0, "lists without their role")
                self.assertEqual(shown["background"], "rgb(255, 255, 255)" if scheme == "light"
                                 else "rgb(20, 20, 20)")
                browser.script(axe)
                self.assertEqual(browser.async_script(AXE), [])
                if view == "desktop" and scheme == "light":
                    # A copy, by the keyboard: its button and the screen
                    # reader's live region say what it did.
                    browser.script("document.querySelector('.copyable button').focus();")
                    browser.type(ENTER)
                    said = browser.async_script(
                        "const done = arguments[arguments.length - 1]; setTimeout(() => done("
                        "[document.querySelector('.copyable button').textContent, "
                        "document.querySelector('[role=status]').textContent]), 300);")
                    self.assertIn(said, (["Copied", "Copied."], [
                        "Selected", "The command is selected: copy it with the keyboard."]))
                browser.stop()


def main():
    global BUILD, BROWSER_CHECKS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path)
    parser.add_argument("--browser-checks", type=Path)
    parser.add_argument("--group", help="run only the cases of this class")
    options = parser.parse_args()
    BUILD, BROWSER_CHECKS = options.build, options.browser_checks
    return run_cases(sys.modules[__name__], options.group)


if __name__ == "__main__":
    sys.exit(main())
