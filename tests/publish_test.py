#!/usr/bin/env python3
"""Tests of tools/publish-release on a small release made here: a .deb that
dpkg-deb builds, stand-ins for the other archives (the WebAssembly one
holding a page), their bills of materials, and sources/ with a Debian source
package, published as they are, broken, or dated in the future; and the
release page in Debian's chromium, through chromedriver, checked by
axe-core (installed by npm ci from tests/browser's lockfile).

    publish_test.py [--group CLASS]

Exits 0 when every case passed, 77 when every case was skipped, 1 otherwise.
"""

import email.utils
import hashlib
import html
import html.parser
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import threading
import time
import unittest
import zipfile
from pathlib import Path

from console_test import TIMEOUT, require, require_tool, run_groups

SOURCE = Path(__file__).resolve().parent.parent
PUBLISH = SOURCE / "tools" / "publish-release"
VERSION = "1.0.0"
EPOCHS = (1798000000, 1798000100)  # the archive times of two of the packages
URL = "https://releases.example.invalid/eight-queens"
STAND_IN_PAGE = b"<!DOCTYPE html><title>the program's page</title>\n"


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def bill_of_materials(epoch):
    return json.dumps({"bomFormat": "CycloneDX", "metadata": {
        "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch)),
        "component": {"name": "eight-queens", "version": VERSION}}})


def write_artifact(folder, name, data, epoch=EPOCHS[0]):
    """An archive with its checksum and bill of materials beside it."""
    (folder / name).write_bytes(data)
    (folder / f"{name}.sha256").write_text(f"{sha256(data)}  {name}\n")
    (folder / f"{name}.cdx.json").write_text(bill_of_materials(epoch))


def tar_gz(members):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w:gz") as archive:
        for name, data in members.items():
            info = tarfile.TarInfo(name)
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


def a_deb(scratch):
    tree = scratch / "deb-tree"
    (tree / "DEBIAN").mkdir(parents=True)
    (tree / "usr/bin").mkdir(parents=True)
    (tree / "usr/bin/eight-queens").write_text("#!/bin/sh\n")
    (tree / "DEBIAN/control").write_text(
        f"Package: eight-queens\nVersion: {VERSION}\nArchitecture: amd64\n"
        "Maintainer: The eight-queens authors <eight-queens@example.invalid>\n"
        "Description: places eight queens\n")
    subprocess.run(["dpkg-deb", "--root-owner-group", "--build", tree, scratch / "a.deb"],
                   check=True, capture_output=True, timeout=TIMEOUT)
    return (scratch / "a.deb").read_bytes()


def a_release(folder, scratch):
    """PACKAGES as the workflows leave it, in small."""
    folder.mkdir(parents=True)
    write_artifact(folder, f"eight-queens_{VERSION}_amd64.deb", a_deb(scratch), EPOCHS[1])
    write_artifact(folder, f"eight-queens-{VERSION}-linux-amd64.tar.gz",
                   tar_gz({f"eight-queens-{VERSION}-linux-amd64/bin/eight-queens": b"\x7fELF"}))
    write_artifact(folder, f"eight-queens-{VERSION}-wasm32-wasi.tar.gz", tar_gz({
        f"eight-queens-{VERSION}-wasm32-wasi/eight-queens.wasm": b"\0asm",
        f"eight-queens-{VERSION}-wasm32-wasi/eight-queens.html": STAND_IN_PAGE}))
    with zipfile.ZipFile(buffer := io.BytesIO(), "w") as contents:
        contents.writestr(f"eight-queens-{VERSION}-win32/eight-queens.exe", b"MZ")
    write_artifact(folder, f"eight-queens-{VERSION}-win32.zip", buffer.getvalue())
    sources = folder / "sources"
    sources.mkdir()
    files = {"glibc_2.36.orig.tar.xz": b"the C library's source\n",
             "glibc_2.36-9.debian.tar.xz": b"Debian's changes\n",
             f"eight-queens-{VERSION}.tar.gz": b"the project's source\n"}
    listed = "".join(f" {sha256(data)} {len(data)} {name}\n"
                     for name, data in files.items() if name.startswith("glibc"))
    files["glibc_2.36-9.dsc"] = (f"Format: 3.0 (quilt)\nSource: glibc\nVersion: 2.36-9\n"
                                 f"Checksums-Sha256:\n{listed}").encode()
    for name, data in files.items():
        (sources / name).write_bytes(data)
        (sources / f"{name}.sha256").write_text(f"{sha256(data)}  {name}\n")
    return folder


def contents(folder):
    """Every file below folder, by its path, with its bytes."""
    return {path.relative_to(folder).as_posix(): path.read_bytes()
            for path in sorted(folder.rglob("*")) if path.is_file()}


class Publisher(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory(prefix="eight-queens-publish-")
        self.addCleanup(scratch.cleanup)
        self.scratch = Path(scratch.name)
        require_tool(self, "dpkg-deb")
        require_tool(self, "apt-ftparchive")
        found = subprocess.run(["/usr/bin/python3", "-c", "import debian.deb822"],
                               capture_output=True).returncode == 0
        require(self, found, "/usr/bin/python3 has no python3-debian")
        self.packages = a_release(self.scratch / "packages", self.scratch)
        self.out = self.scratch / "www" / "release"

    def publish(self, *arguments, packages=None, check=True, env=None, cwd=None):
        env = {k: v for k, v in (env or os.environ).items() if k != "EIGHT_QUEENS_SIGNING_KEY"}
        result = subprocess.run([PUBLISH, *arguments, packages or self.packages, self.out],
                                capture_output=True, text=True, env=env, cwd=cwd,
                                timeout=TIMEOUT)
        if check:
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result


class Publishing(Publisher):
    def test_lays_out_the_release_with_its_page_and_repository_files_all_listed(self):
        said = self.publish("--url", URL + "/").stdout
        self.assertIn("nothing is signed", said)
        self.assertEqual((self.out / "eight-queens.html").read_bytes(), STAND_IN_PAGE)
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
                    for line in (self.out / "SHA256SUMS").read_text().splitlines())
        expected = set(contents(self.packages)) | {
            "index.html", "eight-queens.sources", "eight-queens.repo", "eight-queens.html"}
        self.assertEqual(set(sums), expected)
        for name, checksum in sums.items():
            self.assertEqual(sha256((self.out / name).read_bytes()), checksum, name)
        # Every date is the latest archive time of the packages.
        release = (self.out / "debian/dists/stable/Release").read_text()
        self.assertIn(f"\nDate: {email.utils.formatdate(EPOCHS[1], usegmt=True)}\n", release)
        self.assertEqual({path.stat().st_mtime for path in self.out.rglob("*")}, {EPOCHS[1]})
        modes = {oct(path.stat().st_mode & 0o777) for path in [self.out, *self.out.rglob("*")]}
        self.assertEqual(modes, {"0o755", "0o644"})
        self.assertEqual(list((self.out.parent).iterdir()), [self.out], "left beside OUT")

    def test_the_same_packages_give_the_same_bytes_wherever_and_whenever_published(self):
        self.publish("--url", URL)
        first = contents(self.out)
        elsewhere = self.scratch / "elsewhere"
        elsewhere.mkdir()
        env = dict(os.environ, SOURCE_DATE_EPOCH="1700000000", TZ="JST-9", LC_ALL="C")
        subprocess.run(["sh", "-c", 'umask 077 && exec "$@"', "-", PUBLISH, "--url", URL,
                        self.packages, self.out], check=True, capture_output=True, env=env,
                       cwd=elsewhere, timeout=TIMEOUT)
        self.assertEqual(contents(self.out), first)

    def test_without_url_says_what_it_leaves_out_and_refuses_an_address_that_is_not_one(self):
        said = self.publish().stdout
        self.assertRegex(said, r"no release page, eight-queens.sources or eight-queens.repo: "
                               r"they need --url")
        self.assertFalse((self.out / "index.html").exists())
        self.assertTrue((self.out / "eight-queens.html").exists())
        for url in ("releases.example.invalid", "https://example.invalid/a b",
                    "https://example.invalid/\nSigned-By: /tmp/k", "ftp://example.invalid/",
                    'https://example.invalid/"><script>'):
            with self.subTest(url=url):
                refused = self.publish("--url", url, check=False)
                self.assertNotEqual(refused.returncode, 0)
                self.assertIn("is not an http or https address", refused.stderr)


class Replacing(Publisher):
    """OUT is replaced in one step, and a publish that fails leaves it be."""

    def test_readers_see_a_whole_release_at_every_moment_while_it_is_published_again(self):
        self.publish("--url", URL)
        misses, reads, done = [], [0], threading.Event()

        def read():
            while not done.is_set():
                for name in ("SHA256SUMS", "index.html", "debian/dists/stable/Release"):
                    try:
                        (self.out / name).read_bytes()
                        reads[0] += 1
                    except OSError as error:
                        misses.append(f"{name}: {error}")
        reader = threading.Thread(target=read)
        reader.start()
        try:
            for _ in range(5):
                self.publish("--url", URL)
        finally:
            done.set()
            reader.join(TIMEOUT)
        self.assertGreater(reads[0], 100)
        self.assertEqual(misses, [])
        self.assertEqual(list((self.out.parent).iterdir()), [self.out])

    def test_a_publish_that_fails_leaves_out_as_it_was_and_nothing_beside_it(self):
        self.publish("--url", URL)
        before = contents(self.out)
        broken = self.scratch / "broken"
        shutil.copytree(self.packages, broken)
        (broken / "sources/glibc_2.36-9.dsc").unlink()
        refused = self.publish("--url", URL, packages=broken, check=False)
        self.assertNotEqual(refused.returncode, 0)
        self.assertEqual(contents(self.out), before)
        self.assertEqual(list((self.out.parent).iterdir()), [self.out])


class Refusals(Publisher):
    def break_release(self, change):
        broken = self.scratch / "broken"
        shutil.rmtree(broken, ignore_errors=True)
        shutil.copytree(self.packages, broken)
        change(broken)
        return broken

    def test_refuses_incomplete_sources_and_packages_dated_in_the_future_naming_what(self):
        sources = "sources"
        later = time.time() + 3 * 86400

        def rewrite(name, data):
            return lambda folder: (folder / sources / name).write_bytes(data)

        def future(folder):
            for bom in folder.glob("*.cdx.json"):
                bom.write_text(bill_of_materials(later))

        for case, change, words in (
            ("a lone .orig.tar.xz", lambda folder: [
                (folder / sources / name).unlink() for name in (
                    "glibc_2.36-9.dsc", "glibc_2.36-9.dsc.sha256", "glibc_2.36-9.debian.tar.xz",
                    "glibc_2.36-9.debian.tar.xz.sha256")],
             r"sources/glibc_2.36.orig.tar.xz belongs to no source package"),
            ("a file its .dsc names missing",
             lambda folder: (folder / sources / "glibc_2.36-9.debian.tar.xz").unlink(),
             r"sources/glibc_2.36-9.dsc names glibc_2.36-9.debian.tar.xz, which sources/ lacks"),
            ("a file its .dsc names changed",
             rewrite("glibc_2.36.orig.tar.xz", b"another source\n"),
             r"sources/glibc_2.36.orig.tar.xz is not the file that sources/glibc_2.36-9.dsc "
             r"names"),
            ("a file that its checksum does not match",
             rewrite(f"eight-queens-{VERSION}.tar.gz", b"changed\n"),
             rf"sources/eight-queens-{VERSION}.tar.gz does not match its checksum"),
            ("packages dated after the clock", future,
             r"the packages are dated .* later than this machine's clock"),
        ):
            with self.subTest(case):
                refused = self.publish("--url", URL, packages=self.break_release(change),
                                       check=False)
                self.assertEqual(refused.returncode, 1, refused.stdout + refused.stderr)
                self.assertRegex(refused.stderr, rf"^publish-release: {words}")
                self.assertFalse(self.out.parent.exists() and any(self.out.parent.iterdir()),
                                 "left something behind")


class Links(html.parser.HTMLParser):
    """Every address that a page refers to."""

    def __init__(self):
        super().__init__()
        self.found = []

    def handle_starttag(self, tag, attributes):
        self.found += [value for name, value in attributes if name in ("href", "src")]


class Page(Publisher):
    """The release page, signed, in a real browser."""

    def setUp(self):
        super().setUp()
        require_tool(self, "gpg")
        gnupg = self.scratch / "gnupg"
        gnupg.mkdir(mode=0o700)
        self.env = dict(os.environ, GNUPGHOME=str(gnupg))
        self.addCleanup(subprocess.run, ["gpgconf", "--kill", "all"], env=self.env,
                        capture_output=True)
        subprocess.run(["gpg", "--batch", "--passphrase", "", "--quick-gen-key",
                        "eight-queens <release@eight-queens.invalid>", "ed25519", "sign", "2y"],
                       check=True, capture_output=True, env=self.env, timeout=TIMEOUT)
        listing = subprocess.run(["gpg", "--with-colons", "--list-keys"], check=True,
                                 capture_output=True, text=True, env=self.env).stdout
        self.fingerprint = re.search(r"(?m)^fpr:+([0-9A-F]+):", listing).group(1)
        result = subprocess.run([PUBLISH, "--url", URL, self.packages, self.out],
                                capture_output=True, text=True, timeout=TIMEOUT,
                                env=dict(self.env, EIGHT_QUEENS_SIGNING_KEY=self.fingerprint))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.page = (self.out / "index.html").read_text()

    def test_names_the_key_every_file_with_its_size_and_checksum_and_links_only_into_out(self):
        self.assertIn(f"<code>{self.fingerprint}</code>", self.page)
        self.assertIn(f"eight-queens {VERSION}", self.page)
        self.assertIn("2026-12-23", self.page)
        for step in (f"sudo curl -fsSLo /etc/apt/sources.list.d/eight-queens.sources "
                     f"{URL}/eight-queens.sources",
                     f"sudo curl -fsSLo /etc/yum.repos.d/eight-queens.repo "
                     f"{URL}/eight-queens.repo"):
            self.assertIn(step, self.page)
            self.assertTrue(step.replace(URL, "RELEASES") in (SOURCE / "README.md").read_text(),
                            f"the README's steps differ from the page's: {step}")
        # Each machine by the name the README's table gives it.
        readme = (SOURCE / "README.md").read_text()
        machines = re.findall(r"(?m)^\| (.+?) \| `eight-queens", readme)
        headings = [html.unescape(h) for h in re.findall(r"<h3>(.*?)</h3>", self.page)]
        self.assertEqual(headings, [machines[0], machines[-2], machines[-1]])
        links = Links()
        links.feed(self.page)
        self.assertIn("eight-queens.html", links.found)
        for address in links.found:
            with self.subTest(address):
                self.assertTrue((self.out / address).is_file(), "links outside the release")
        for name in contents(self.packages):
            if "/" not in name and not name.endswith((".sha256", ".cdx.json")):
                with self.subTest(name):
                    data = (self.out / name).read_bytes()
                    self.assertRegex(self.page, rf'href="{re.escape(name)}">.*?{len(data):,} '
                                                rf'bytes.*?<code>{sha256(data)}</code>')
        policy = re.search(r'http-equiv="Content-Security-Policy" content="([^"]+)"', self.page)
        self.assertRegex(policy.group(1), r"^default-src 'none'; style-src 'sha256-")

    def test_axe_core_finds_nothing_in_the_light_and_the_dark_scheme_nor_on_a_phone(self):
        from page_test import AXE, DESKTOP, PHONE, Chromium
        axe = self.axe_core()
        for (width, _), scheme in ((DESKTOP, "light"), (DESKTOP, "dark"), (PHONE, "light"),
                                   (PHONE, "dark")):
            with self.subTest(width=width, scheme=scheme):
                browser = Chromium(self, scheme, phone=width == PHONE[0])
                browser.open(self.out / "index.html")
                shown = browser.script(
                    "return {width: document.documentElement.scrollWidth, background: "
                    "getComputedStyle(document.body).backgroundColor};")
                self.assertLessEqual(shown["width"], width, "the page scrolls sideways")
                self.assertEqual(shown["background"], "rgb(255, 255, 255)" if scheme == "light"
                                 else "rgb(20, 20, 20)")
                browser.script(axe)
                self.assertEqual(browser.async_script(AXE), [])
                browser.stop()

    def axe_core(self):
        """axe-core's script, as npm ci installs it from the lockfile."""
        npm = require(self, shutil.which("npm"), "npm is not installed")
        folder = self.scratch / "browser"
        folder.mkdir()
        for name in ("package.json", "package-lock.json"):
            shutil.copyfile(SOURCE / "tests/browser" / name, folder / name)
        installed = subprocess.run([npm, "ci", "--no-audit", "--no-fund", "--loglevel=error"],
                                   cwd=folder, capture_output=True, text=True, timeout=300,
                                   env=dict(os.environ, PUPPETEER_SKIP_DOWNLOAD="1"))
        require(self, installed.returncode == 0,
                f"npm ci could not install axe-core: {installed.stderr.strip()}")
        return (folder / "node_modules/axe-core/axe.min.js").read_text()


if __name__ == "__main__":
    sys.exit(run_groups(sys.modules[__name__]))
