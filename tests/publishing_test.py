#!/usr/bin/env python3
"""Unit tests of the publishing tool's own reckoning, where a slip would
publish the wrong release as the newest, accept a release that is not
whole, or lose track of what the release folder holds:

    publishing_test.py [--group CLASS]

Runs on the Python that publishes (with python3-debian); publish_test.py
checks the tool itself, on real releases.
"""

import html
import re
import sys
import tempfile
import unittest
from pathlib import Path

from console_test import require, run_groups

SOURCE = Path(__file__).resolve().parent.parent
sys.path[:0] = [str(SOURCE / "tools/publishing"), str(SOURCE / "packaging")]
sys.dont_write_bytecode = True
try:
    import folder
    import names
    import page
    import release
    import targets
    from report import Stop
except ImportError as error:  # without python3-debian
    missing = str(error)
else:
    missing = None


def read(text):
    """A page's words as a reader meets them: no tags, and each entity as
    its character."""
    return html.unescape(re.sub(r"<[^>]*>", "", text))


class Reckoning(unittest.TestCase):
    def setUp(self):
        require(self, not missing, f"the publishing tool cannot be imported: {missing}")


class Versions(Reckoning):
    def test_the_newest_is_the_newest_by_debians_version_order(self):
        for versions, newest in ((["1.0.9", "1.0.10", "1.0.2"], "1.0.10"),
                                 (["1.1.0", "1.0.2"], "1.1.0"),
                                 (["1.0.0~rc1", "1.0.0"], "1.0.0"),
                                 (["2.0.0", "10.0.0", "9.9.9"], "10.0.0")):
            with self.subTest(versions):
                self.assertEqual(folder.newest(versions), newest)
        self.assertEqual(folder.by_age(["1.0.0", "1.1.0", "1.0.2", "1.0.10"]),
                         ["1.1.0", "1.0.10", "1.0.2", "1.0.0"])


class Completeness(Reckoning):
    """What release.artifacts_of takes as the release, from the names of
    the files in PACKAGES."""

    def setUp(self):
        super().setUp()
        self.rows = targets.read(SOURCE)

    def names(self, version="1.2.3", only=()):
        return {artifact.name for artifact in names.release(version, self.rows)
                if not only or artifact.machine in only}

    def files(self, artifacts, version="1.2.3"):
        return sorted([*artifacts, *(f"{name}.{beside}" for name in artifacts
                                     for beside in ("sha256", "cdx.json")),
                       f"sources/eight-queens-{version}.tar.gz"])

    def test_a_whole_release_is_every_artifact_of_every_machine(self):
        every = self.names()
        self.assertEqual(len(every), 2 * len(self.rows) + sum(1 for r in self.rows if r.rpm) + 3)
        present = release.artifacts_of("1.2.3", self.rows, self.files(every), [])
        self.assertEqual({artifact.name for artifact in present}, every)
        self.assertEqual([artifact.machine for artifact in present][-3:],
                         [names.WINDOWS, names.WINDOWS, names.BROWSER])

    def test_a_partial_release_is_whole_for_the_machines_it_names(self):
        amd64 = self.names(only=("amd64",))
        self.assertEqual(amd64, {"eight-queens_1.2.3_amd64.deb", "eight-queens-1.2.3-1.x86_64.rpm",
                                 "eight-queens-1.2.3-linux-amd64.tar.gz"})
        present = release.artifacts_of("1.2.3", self.rows, self.files(amd64), ["amd64"])
        self.assertEqual({artifact.name for artifact in present}, amd64)

    def test_refuses_what_is_missing_stray_or_of_another_machine(self):
        every = self.names()
        for name, files, only, words in (
            ("an artifact missing", self.files(every - {"eight-queens_1.2.3_armel.deb"}), [],
             r"lacks eight-queens_1\.2\.3_armel\.deb"),
            ("a stray file", self.files(every) + ["notes.txt"], [], r"^notes\.txt: neither"),
            ("a checksum of no artifact", self.files(every - {"eight-queens-1.2.3-win32.zip"})
             + ["eight-queens-1.2.3-win32.zip.sha256"], [names.BROWSER, "amd64"],
             r"eight-queens-1\.2\.3-win32\.zip\.sha256: neither"),
            ("a file in a folder", self.files(every) + ["old/eight-queens_1.2.2_amd64.deb"], [],
             r"old/eight-queens_1\.2\.2_amd64\.deb: neither"),
            ("another version's", self.files(every) + ["eight-queens_1.2.2_amd64.deb"], [],
             r"eight-queens_1\.2\.2_amd64\.deb: neither"),
            ("of a machine --only leaves out", self.files(every), ["amd64"],
             r"of a machine that --only leaves out"),
            ("an unknown machine", self.files(every), ["amd64", "vax"], r"--only names vax"),
        ):
            with self.subTest(name):
                with self.assertRaisesRegex(Stop, words):
                    release.artifacts_of("1.2.3", self.rows, files, only)


class ReleaseFolder(Reckoning):
    def test_its_index_names_the_version_folders_and_packages_it_holds(self):
        index = folder.Index(3, 1798000000, "https://example.invalid", "ABCD",
                             {"1.0.0": {"archive_time": 1}, "1.1.0": {"archive_time": 2}},
                             {"debian/pool/main/e/eight-queens/eight-queens_1.0.0_amd64.deb": "x"})
        with tempfile.TemporaryDirectory() as scratch:
            path = Path(scratch) / folder.INDEX
            path.write_text(index.text())
            again = folder.Index.read(path)
        self.assertEqual(again, index)
        self.assertEqual(again.newest, "1.1.0")
        self.assertEqual(again.paths(), {"1.0.0", "1.1.0", *index.packages})

    def test_an_earlier_publishs_out_is_told_from_one_of_another(self):
        with tempfile.TemporaryDirectory() as scratch:
            earlier, site = Path(scratch) / "earlier", Path(scratch) / "site"
            (earlier / "debian/dists").mkdir(parents=True)
            (earlier / "SHA256SUMS").write_text("")
            (earlier / "eight-queens.sources").write_text("URIs: https://example.invalid/x/debian\n")
            site.mkdir()
            (site / "SHA256SUMS").write_text("")
            with self.assertRaisesRegex(Stop, r"an earlier publish-release kept: .* --url "
                                              r"https://example.invalid/x "):
                folder.ReleaseFolder(earlier, earlier).check_ours()
            with self.assertRaisesRegex(Stop, r"is not a release folder that publish-release "
                                              r"made"):
                folder.ReleaseFolder(site, site).check_ours()


class Page(Reckoning):
    def test_each_machine_has_its_files_what_they_suit_and_how_to_install_them(self):
        """The page of a whole release, drawn from a version's folder of
        stand-in files: every machine under the target table's name for it,
        listed at the top; each file with the system it suits and its
        install line, by its real name; the armel note."""
        from publish_test import source_archive
        version, rows = "1.2.3", targets.read(SOURCE)
        artifacts = names.release(version, rows)
        machines = list(dict.fromkeys(artifact.machine for artifact in artifacts))
        with tempfile.TemporaryDirectory() as scratch:
            folder = Path(scratch)
            (folder / "sources").mkdir()
            for artifact in artifacts:
                for name in (artifact.name, f"{artifact.name}.sha256", f"{artifact.name}.cdx.json"):
                    (folder / name).write_bytes(b"stand-in\n")
            (folder / "sources" / names.source_archive(version)).write_bytes(
                source_archive(version, 1798000000))
            record = {"archive_time": 1798000000, "machines": machines, "browser": True,
                      "timestamped": {names.msi(version): True, names.zip(version): True}}
            text = page.version_page(folder, version, record, "https://example.invalid/eq",
                                     "0123456789ABCDEF0123456789ABCDEF01234567")
        # The machines as the README's install table names them, in its order.
        readme = re.findall(r"(?m)^\| (.+?) \| `eight-queens", (SOURCE / "README.md").read_text())
        headings = re.findall(r'<h3 id="machine-([^"]+)">(.*?)</h3>', text)
        self.assertEqual([machine for machine, _ in headings], machines)
        self.assertEqual([html.unescape(title) for _, title in headings], readme)
        listed = re.findall(r'<li><a href="#machine-([^"]+)">', text)
        self.assertEqual(listed, machines)
        suits = {"deb": "Debian, Ubuntu, Raspberry Pi OS", "rpm": "Fedora, openSUSE, RHEL",
                 "msi": "Windows: the installer", "zip": "Windows, without installing"}
        for artifact in artifacts:
            with self.subTest(artifact.name):
                item = re.search(rf'<li><a class="file" href="{re.escape(page.href(artifact.name))}">'
                                 rf'(.*?)</li>', text).group(1)
                expected = suits.get(artifact.kind, "a browser" if artifact.machine == names.BROWSER
                                     else "any Linux")
                self.assertIn(f"For {expected}", html.unescape(item))
                if artifact.kind in ("deb", "rpm", "tar.gz", "msi"):
                    self.assertRegex(html.unescape(item), rf"<code>[^<]*\./?{re.escape(artifact.name)}"
                                     rf"</code>|<code>[^<]* {re.escape(artifact.name)}</code>")
        self.assertIn(f"sudo dpkg -i {names.deb(version, 'armel')}", read(text))
        self.assertIn("Authenticode-signed, with an RFC 3161 timestamp", text)

    def test_the_commands_are_for_the_files_the_release_has_and_go_back_to_one_it_has(self):
        """Each repository's steps only where the release has its packages,
        the signature checks only for the files it has signed; going back,
        on a version's page to that version, on OUT's page to the one
        before, where there is one."""
        from publish_test import source_archive
        version, rows = "1.2.3", targets.read(SOURCE)
        every = names.release(version, rows)
        windows = [a for a in every if a.machine == names.WINDOWS]
        linux = [a for a in every if a.machine == "amd64"]
        rpm = next(a.name for a in every if a.kind == "rpm")
        stamped = {names.msi(version): True, names.zip(version): True}
        unstamped = {names.msi(version): False, names.zip(version): False}
        for case, artifacts, versions, shown, hidden in (
            ("a version's own page", every, None,
             ["apt install --allow-downgrades eight-queens=1.2.3", "dnf install eight-queens-1.2.3",
              f"rpm -K {rpm}", f"-TSA-CAfile TSA-CERTIFICATES -in {names.msi(version)}",
              "apt-mark hold"],
             ["dnf downgrade"]),
            ("OUT's page, earlier releases there", linux, {"1.2.3": {}, "1.0.10": {}, "1.2.2": {}},
             ["eight-queens=1.2.2", "dnf downgrade eight-queens", "release before (1.2.2)"],
             ["eight-queens=1.2.3", "osslsigncode"]),
            ("OUT's page, the first release", linux, {"1.2.3": {}},
             ["sudo apt purge", "sudo dnf remove"],
             ["allow-downgrades", "dnf downgrade", "apt-mark"]),
            ("Windows alone, with no timestamp", windows, None,
             ["osslsigncode verify -CAfile CERTIFICATES -in", "signer's authority:"],
             ["apt update", "dnf upgrade", "rpm -K", "TSA-CAfile"]),
        ):
            with self.subTest(case), tempfile.TemporaryDirectory() as scratch:
                folder = Path(scratch)
                (folder / "sources").mkdir()
                for artifact in artifacts:
                    (folder / artifact.name).write_bytes(b"stand-in\n")
                (folder / "sources" / names.source_archive(version)).write_bytes(
                    source_archive(version, 1798000000))
                record = {"archive_time": 1798000000, "browser": False,
                          "machines": list(dict.fromkeys(a.machine for a in artifacts)),
                          "timestamped": stamped if artifacts == every
                          else unstamped if artifacts == windows else {}}
                if versions:
                    for other in versions:
                        versions[other] = record
                    text = page.render(folder, version, record, "https://example.invalid/eq",
                                       "", base="1.2.3/", top="", versions=versions)
                else:
                    text = page.version_page(folder, version, record,
                                             "https://example.invalid/eq", "")
                for words in shown:
                    self.assertTrue(words in read(text), f"the page lacks {words}")
                for words in hidden:
                    self.assertFalse(words in read(text), f"the page has {words}")
                self.assertFalse("<!--" in text, "a block left in")

    def test_the_project_s_home_page_and_contact_show_where_the_release_names_them(self):
        import json
        from project import MAINTAINER
        name, address = re.fullmatch(r"(.*) <(.*)>", MAINTAINER).groups()
        for case, component, contact, said in (
            ("both", {"externalReferences": [{"type": "website",
                                              "url": "https://eight-queens.example.org/"}]},
             {"name": "Ada Lovelace", "email": "ada@example.org"},
             'Home page: <a href="https://eight-queens.example.org/">https://eight-queens.'
             'example.org/</a> · Contact: Ada Lovelace &lt;ada@example.org&gt;'),
            ("neither: no home page, and the placeholder", {}, {"name": name, "email": address},
             None),
        ):
            with self.subTest(case), tempfile.TemporaryDirectory() as scratch:
                (Path(scratch) / "a.deb.cdx.json").write_text(json.dumps({"metadata": {
                    "component": component, "supplier": {"contact": [contact]}}}))
                self.assertEqual(page.project(Path(scratch)), f"<p>{said}</p>" if said else "")

    def test_a_fingerprint_is_grouped_as_gpg_prints_it(self):
        self.assertEqual(page.grouped("0123456789ABCDEF0123456789ABCDEF01234567"),
                         "0123 4567 89AB CDEF 0123  4567 89AB CDEF 0123 4567")

    def test_links_are_percent_encoded_plus_included(self):
        self.assertEqual(page.href("1.0.0/sources/glibc_2.36-9+deb12u15.dsc"),
                         "1.0.0/sources/glibc_2.36-9%2Bdeb12u15.dsc")
        self.assertEqual(page.href('a "b" <c>.txt'), "a%20%22b%22%20%3Cc%3E.txt")


if __name__ == "__main__":
    sys.exit(run_groups(sys.modules[__name__]))
