#!/usr/bin/env python3
"""Unit tests of the packing program's own reckoning: the facts it works out
from what the build machine tells it, where a slip would put a wrong fact
into every artifact without failing the packing.

    packaging_test.py [--group CLASS]

Runs on the Python that packs (with python3-debian); the package and bill
of materials tests check the artifacts themselves.
"""

import inspect
import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree

from console_test import require, run_groups  # noqa: E402

PACKAGING = Path(__file__).resolve().parent.parent / "packaging"
sys.path.insert(0, str(PACKAGING))
try:
    import authenticode
    import deb
    import formats
    import keys
    import notices
    import rpm
    import runtimes
    import sbom
    from report import Stop
except ImportError as error:  # without python3-debian
    missing = str(error)
else:
    missing = None


class Reckoning(unittest.TestCase):
    def setUp(self):
        require(self, not missing, f"the packing program cannot be imported: {missing}")


class Notices(Reckoning):
    def test_copyright_years_merge_into_ranges_and_keep_the_holder(self):
        for statement, line in (
            ("1991, 1992, 1993 Free Software Foundation, Inc.", "1991-1993 Free Software "
             "Foundation, Inc."),
            ("1991-2015\n  Free Software Foundation, Inc.", "1991-2015 Free Software Foundation, "
             "Inc."),
            ("2001, 2003-2005, 2004, 2007 The Authors", "2001, 2003-2005, 2007 The Authors"),
            ("1987-2001, 2002 Them", "1987-2002 Them"),
            ("the mingw-w64 project", "the mingw-w64 project"),
        ):
            with self.subTest(statement):
                self.assertEqual(notices.copyright_line(statement), line)

    def test_wrapped_lines_fit_79_columns_with_the_indent_after_the_first(self):
        text = " ".join(["word"] * 40) + " " + "x" * 70
        wrapped = notices.wrap(text, " ")
        lines = wrapped.split("\n")
        self.assertTrue(all(len(line) <= 79 for line in lines), lines)
        self.assertFalse(lines[0].startswith(" "))
        self.assertTrue(all(line.startswith(" ") for line in lines[1:]))
        self.assertEqual(wrapped.split(), text.split())

    def test_a_field_body_marks_blank_lines_and_drops_trailing_space(self):
        self.assertEqual(notices.field_body("first  \n\nsecond\n  indented\n\n"),
                         " first\n .\n second\n   indented")

    def test_every_fact_a_build_machine_lacks_is_named_in_one_stop(self):
        """A runtime of a family with no record, and one whose copyright file
        lacks its copyright line, stop the copyright file's writing once,
        naming both."""
        with tempfile.TemporaryDirectory() as folder:
            copyright = Path(folder) / "copyright"
            copyright.write_text("Format: https://www.debian.org/doc/packaging-manuals/"
                                 "copyright-format/1.0/\n\nFiles: *\nLicense: LGPL-2.1+\n")
            (Path(folder) / "LICENSE").write_text("Copyright (c) 2026 Them\n\nPermission is "
                                                  "granted.\n")
            linked = [runtimes.Runtime("musl", ["1.2.3-1"], ["musl-dev:amd64"], copyright),
                      runtimes.Runtime("glibc", ["2.36-9"], ["libc6-dev:amd64"], copyright)]

            class Build:
                source = folder

            with self.assertRaises(Stop) as stopped:
                notices.copyright_file(Build, linked)
        said = str(stopped.exception)
        self.assertRegex(said, r"^the artifacts cannot state what the program carries, since "
                               r"the build machine lacks the licence of Debian's source package "
                               r"musl, version 1\.2\.3-1, .*; a copyright line in ")
        self.assertEqual(said.count("lacks"), 1, said)
        with self.assertRaises(Stop) as stopped:
            notices.licences(linked[:1])
        self.assertIn("lacks the licence of Debian's source package musl", str(stopped.exception))

    def test_each_runtime_family_has_one_record_for_every_use(self):
        """Every family names its licence or the stanzas that give it, and
        each is found by its source packages' names, versioned or not."""
        for source, name in (("glibc", "glibc"), ("gcc-12", "gcc"), ("mingw-w64", "mingw-w64"),
                             ("wasi-libc", "wasi-libc"), ("llvm-toolchain-14", "llvm-toolchain")):
            with self.subTest(source):
                family = notices.family(runtimes.Runtime(source, ["1"], [], Path()))
                self.assertEqual(family.name, name)
                self.assertTrue(family.license or family.linked)
                self.assertTrue(family.stanza or family.section)
        with self.assertRaises(notices.Lacking):
            notices.family(runtimes.Runtime("gcc", ["1"], [], Path()))

    def test_debian_licence_names_become_spdx_or_references_of_their_own(self):
        for name, spdx in (("Expat", "MIT"), ("expat", "MIT"), ("GPL-2.0-or-later",
                           "GPL-2.0-or-later"), ("zpl-2.1", "ZPL-2.1"),
                           ("Apache-2-LLVM-exceptions", "Apache-2.0 WITH LLVM-exception"),
                           ("public-domain", "LicenseRef-public-domain"),
                           ("BSD 3 clause/Lockless", "LicenseRef-BSD-3-clause-Lockless")):
            with self.subTest(name):
                self.assertEqual(notices.spdx_license(name), spdx)


class Runtimes(Reckoning):
    def test_a_link_map_names_each_loaded_file_once_in_its_order(self):
        gnu_ld = ("Archive member included to satisfy reference by file (symbol)\n\n"
                  "LOAD /usr/lib/x86_64-linux-gnu/crt1.o\nLOAD CMakeFiles/x.o\n"
                  "LOAD /usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.a\n"
                  "LOAD /usr/lib/x86_64-linux-gnu/crt1.o\n")
        self.assertEqual(runtimes.loaded_files(gnu_ld),
                         ["/usr/lib/x86_64-linux-gnu/crt1.o",
                          "/usr/lib/gcc/x86_64-linux-gnu/12/libstdc++.a"])
        wasm_ld = ("    Addr      Off     Size Out     In      Symbol\n"
                   "       -      812       1c         /usr/lib/wasm32-wasi/crt1.o:(_start)\n"
                   "       -      82e      765         CMakeFiles/x.obj:(__original_main)\n"
                   "       -     1ba6        3         /usr/lib/wasm32-wasi/libc.a(signal.o):(a)\n"
                   "       -     1ba9        5         /usr/lib/wasm32-wasi/libc.a(signal.o):(b)\n")
        self.assertEqual(runtimes.loaded_files(wasm_ld),
                         ["/usr/lib/wasm32-wasi/crt1.o", "/usr/lib/wasm32-wasi/libc.a"])

    def test_files_below_the_build_folder_are_the_projects_own(self):
        with tempfile.TemporaryDirectory() as folder:
            self.assertEqual(runtimes.outside([f"{folder}/x.o", "/usr/lib/libc.a",
                                               f"{folder}-other/y.a"], folder),
                             ["/usr/lib/libc.a", f"{folder}-other/y.a"])


class Formats(Reckoning):
    def test_every_format_module_keeps_to_the_one_interface(self):
        """Each module in the formats' table has the shape formats.Format
        writes down: its NAME, by which the table knows it, and packers, pack
        and sign, each taking the arguments that main() and the release
        checker pass it, in their order."""
        for name, module in formats.FORMATS.items():
            with self.subTest(name):
                self.assertEqual(module.NAME, name)
                for function in ("packers", "pack", "sign"):
                    wanted = list(inspect.signature(getattr(formats.Format, function)).parameters)
                    given = inspect.signature(getattr(module, function)).parameters.values()
                    self.assertEqual(len(given), len(wanted) - 1, function)  # but self
                    self.assertTrue(all(p.kind == p.POSITIONAL_OR_KEYWORD and p.default is p.empty
                                        for p in given), function)

    def test_package_urls_encode_what_a_package_url_does_not_keep(self):
        distro = ("debian", "debian-12")
        self.assertEqual(sbom.debian_purl("g++-mingw-w64-i686-posix", "12.2.0-14+deb12u1+25.2",
                                          "amd64", distro),
                         "pkg:deb/debian/g%2B%2B-mingw-w64-i686-posix@12.2.0-14%2Bdeb12u1%2B25.2"
                         "?arch=amd64&distro=debian-12")
        self.assertEqual(sbom.debian_purl("llvm-toolchain-14", "1:14.0.6-12", "source", distro),
                         "pkg:deb/debian/llvm-toolchain-14@1%3A14.0.6-12?arch=source"
                         "&distro=debian-12")

    def test_installed_size_counts_each_file_in_whole_kib_and_each_folder_as_one(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "usr/bin").mkdir(parents=True)
            (root / "usr/bin/program").write_bytes(b"x" * 1025)
            (root / "usr/empty").write_bytes(b"")
            (root / "usr/one").write_bytes(b"x")
            # root, usr and bin; 2 KiB, nothing and 1 KiB
            self.assertEqual(deb.installed_size(root), 3 + 2 + 0 + 1)

    def test_the_rpm_changelog_has_every_entry_newest_first_with_its_day(self):
        with tempfile.TemporaryDirectory() as folder:
            (Path(folder) / "packaging").mkdir()
            (Path(folder) / "packaging/changelog").write_text(
                "eight-queens (1.1.0) unstable; urgency=medium\n\n"
                "  * Second release, with a longer line that goes on\n"
                "    over two.\n  * Another change.\n\n"
                " -- Someone <someone@example.org>  Fri, 05 Mar 2027 09:00:00 +0100\n\n"
                "eight-queens (1.0.0) unstable; urgency=medium\n\n  * First release.\n\n"
                " -- Someone <someone@example.org>  Tue, 22 Dec 2026 12:00:00 +0000\n")
            self.assertEqual(rpm.changelog(folder),
                             "* Fri Mar 5 2027 Someone <someone@example.org> - 1.1.0-1\n"
                             "- Second release, with a longer line that goes on\n  over two.\n"
                             "- Another change.\n\n"
                             "* Tue Dec 22 2026 Someone <someone@example.org> - 1.0.0-1\n"
                             "- First release.\n")


class Keys(Reckoning):
    """The releaser's keys as keys.read takes them, from the environment,
    else from the build's cache, and as authenticode.try_keys checks them
    before anything is packed: never half a key pair."""

    def read(self, environment, cached):
        """keys.read(cached) with the signing settings of the environment
        those of environment alone; the caller's are put back after."""
        kept = {name: os.environ.pop(name) for name in keys.SETTINGS if name in os.environ}
        try:
            os.environ.update(environment)
            return keys.read(cached)
        finally:
            for name in keys.SETTINGS:
                os.environ.pop(name, None)
            os.environ.update(kept)

    def test_half_a_key_pair_or_a_lone_timestamp_authority_is_refused(self):
        cert, key, url = ("EIGHT_QUEENS_AUTHENTICODE_CERT", "EIGHT_QUEENS_AUTHENTICODE_KEY",
                          "EIGHT_QUEENS_AUTHENTICODE_TIMESTAMP_URL")
        pair = {cert: "cert.pem", key: "key.pem"}
        for name, environment, cached, words in (
            ("a certificate without its key", {cert: "cert.pem"}, {},
             rf"{cert} is given without {key}"),
            ("a key without its certificate", {key: "key.pem"}, {},
             rf"{key} is given without {cert}"),
            ("the cache's key cleared in the environment", {key: ""}, pair,
             rf"{cert} is given without {key}"),
            ("the cache's certificate without a key", {}, {cert: "cert.pem"},
             rf"{cert} is given without {key}"),
            ("a time-stamping authority without a certificate", {url: "http://tsa.invalid"},
             {}, rf"{url} is given without {cert}"),
        ):
            with self.subTest(name):
                with self.assertRaisesRegex(Stop, words):
                    authenticode.try_keys(self.read(environment, cached))

    def test_the_environment_comes_before_the_cache_and_nothing_given_signs_nothing(self):
        given = self.read({"EIGHT_QUEENS_AUTHENTICODE_CERT": "mine.pem",
                           "EIGHT_QUEENS_AUTHENTICODE_KEY": "mine.key",
                           "EIGHT_QUEENS_SIGNING_KEY": ""},
                          {"EIGHT_QUEENS_AUTHENTICODE_CERT": "cached.pem",
                           "EIGHT_QUEENS_AUTHENTICODE_KEY": "cached.key",
                           "EIGHT_QUEENS_SIGNING_KEY": "0123456789ABCDEF"})
        self.assertEqual((given.certificate, given.private_key, given.openpgp),
                         ("mine.pem", "mine.key", ""))
        self.assertEqual(self.read(keys.unset(), {"EIGHT_QUEENS_SIGNING_KEY": "0123456789ABCDEF"}),
                         keys.Keys(*[""] * len(keys.SETTINGS)))

    def test_a_build_signs_with_the_keys_its_formats_use_alone(self):
        """What check-reproducible refuses: a build whose cache names a key
        for what it packs, not one that gives every build every key."""
        every = {"EIGHT_QUEENS_SIGNING_KEY": "0123456789ABCDEF",
                 "EIGHT_QUEENS_AUTHENTICODE_CERT": "cert.pem",
                 "EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE": "passphrase"}
        for packed, signing in ((["tar.gz", "deb", "rpm"], ["EIGHT_QUEENS_SIGNING_KEY"]),
                                 (["tar.gz", "deb"], []), (["tar.gz"], []),
                                 (["zip", "msi"], ["EIGHT_QUEENS_AUTHENTICODE_CERT"])):
            with self.subTest(formats=packed):
                self.assertEqual(keys.signing(every, packed), signing)
        self.assertEqual(keys.signing({"EIGHT_QUEENS_AUTHENTICODE_SIGNATURES": "published/"},
                                      ["zip"]), ["EIGHT_QUEENS_AUTHENTICODE_SIGNATURES"])
        self.assertEqual(keys.signing(keys.unset(), ["rpm", "zip"]), [])


if __name__ == "__main__":
    sys.exit(run_groups(sys.modules[__name__]))
