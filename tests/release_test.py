#!/usr/bin/env python3
"""Tests of a signed release, from the outside, with the real clients.

    release_test.py [--source DIR] [--group CLASS]
    release_test.py --missing-packages

Makes throwaway keys in scratch folders (an OpenPGP key without a
passphrase, and a self-signed code-signing certificate, each with a second
one that is not the release's), builds the native, the 64-bit ARM and the
Windows programs from the source tree, packs them signed and unsigned, and
publishes the signed release with tools/publish-release. Then it checks the
checksums' signature with gpgv and sqv, the .rpm's with rpm, the Windows
program's and installer's with osslsigncode, runs the package tests on the
signed packages (Wine's msiexec among them), rebuilds without keys, and
installs, upgrades and removes the program with apt in a clean Debian root
made by mmdebstrap and with dnf in an installroot, each refusing what was
tampered with or signed by another key. Every refusal is known by its
outcome and by what apt or dnf said, not by an exit status. The second form
prints the Debian packages of the tools it needs that are missing.

Exits 0 when every case passed, 77 when every case was skipped, 1 otherwise.
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from console_test import COLUMNS, IN_CI, run_cases

SOURCE = Path(__file__).resolve().parent.parent
VERSION = ""
NEWER = "1.0.1"  # the version of the release that an upgrade takes
EPOCH = 1798000000  # the release's archive time (2026-12-23)
LATER = EPOCH + 86400  # the newer release's
TIMEOUT = 600  # s, for a build, a packing or an install
PRINTOUT = b"".join(b"%d\n" % column for column in COLUMNS)
BUILDS = {"package": ["deb", "rpm", "tar.gz"], "linux-arm64": ["deb", "rpm"],
          "windows-i686": ["zip", "msi"]}
TOOLS = {"gpg": "gpg", "gpgv": "gpgv", "sqv": "sqv", "gpgconf": "gpgconf", "rpm": "rpm",
         "rpmsign": "rpm", "osslsigncode": "osslsigncode", "openssl": "openssl",
         "apt-ftparchive": "apt-utils", "createrepo_c": "createrepo-c", "xz": "xz-utils",
         "dnf": "dnf", "mmdebstrap": "mmdebstrap", "msiextract": "msitools", "wine": "wine",
         "cmake": "cmake", "cpack": "cmake"}

scratch = None  # the module's scratch folder
release = None  # what setUpModule made


def run(*command, check=True, **options):
    options.setdefault("timeout", TIMEOUT)
    result = subprocess.run([str(part) for part in command], capture_output=True, **options)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} failed ({result.returncode}):\n"
                             f"{result.stdout.decode(errors='replace')}"
                             f"{result.stderr.decode(errors='replace')}")
    return result


def said(result):
    return (result.stdout + result.stderr).decode(errors="replace")


class Keys:
    """An OpenPGP key in a keyring folder of its own, and a code-signing
    certificate with its private key."""

    def __init__(self, folder, name):
        self.home = folder / f"gnupg-{name}"
        self.home.mkdir(mode=0o700)
        self.env = dict(os.environ, GNUPGHOME=str(self.home))
        run("gpg", "--batch", "--passphrase", "", "--quick-gen-key",
            f"eight-queens {name} <{name}@eight-queens.invalid>", "rsa3072", "sign", "never",
            env=self.env)
        listing = run("gpg", "--batch", "--with-colons", "--list-keys", env=self.env).stdout
        self.fingerprint = re.search(rb"^fpr:+([0-9A-F]+):", listing, re.M).group(1).decode()
        self.keyring = folder / f"{name}-keyring.pgp"
        self.keyring.write_bytes(run("gpg", "--batch", "--export", self.fingerprint,
                                     env=self.env).stdout)
        self.armored = folder / f"{name}-key.asc"
        self.armored.write_bytes(run("gpg", "--batch", "--armor", "--export", self.fingerprint,
                                     env=self.env).stdout)
        self.certificate, self.private = folder / f"{name}-cert.pem", folder / f"{name}-key.pem"
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
            "-subj", f"/CN=eight-queens {name}", "-addext", "extendedKeyUsage=codeSigning",
            "-keyout", self.private, "-out", self.certificate)

    def signing(self):
        """The environment that packs and publishes with these keys."""
        return dict(self.env, EIGHT_QUEENS_SIGNING_KEY=self.fingerprint,
                    EIGHT_QUEENS_AUTHENTICODE_CERT=str(self.certificate),
                    EIGHT_QUEENS_AUTHENTICODE_KEY=str(self.private))

    def sign(self, file, output, clear=False):
        mode = ["--clearsign"] if clear else ["--armor", "--detach-sign"]
        run("gpg", "--batch", "--yes", "--local-user", self.fingerprint, *mode,
            "--output", output, file, env=self.env)


def packed(build, formats, folder, env, **variables):
    """Packs a build in each format into folder, as of the archive time."""
    env = dict(env, SOURCE_DATE_EPOCH=str(variables.pop("epoch", EPOCH)))
    variables["EIGHT_QUEENS_FORMATS"] = ";".join(formats)
    defines = [part for name, value in variables.items() for part in ("-D", f"{name}={value}")]
    run("cpack", "--config", build / "CPackConfig.cmake", "-B", folder, *defines, env=env)
    return folder


def stop_agents():
    """Stops every gpg-agent that gpg, or dnf through librepo, started in a
    keyring folder below the scratch folder."""
    for socket in list(scratch.rglob("S.gpg-agent")):
        run("gpgconf", "--homedir", socket.parent, "--kill", "all", check=False)


def setUpModule():
    global scratch, release, VERSION
    missing = [f"{name} ({package})" for name, package in TOOLS.items() if not shutil.which(name)]
    if missing:
        if IN_CI:
            raise RuntimeError(f"the release test needs {', '.join(missing)}")
        raise unittest.SkipTest(f"not installed: {', '.join(missing)}")
    folder = tempfile.TemporaryDirectory(prefix="eight-queens-release-")
    unittest.addModuleCleanup(folder.cleanup)
    scratch = Path(folder.name)
    unittest.addModuleCleanup(stop_agents)
    os.environ["WINEPREFIX"] = str(scratch / "wine-prefix")
    os.environ.setdefault("WINEDEBUG", "-all")

    keys, other = Keys(scratch, "release"), Keys(scratch, "other")
    builds = {}

    def build(preset):
        folder = scratch / "build" / preset
        run("cmake", "--preset", preset, "-B", folder, "-DBUILD_TESTING=ON",
            cwd=SOURCE)
        run("cmake", "--build", folder)
        return preset, folder

    with ThreadPoolExecutor(max_workers=3) as pool:
        builds = dict(pool.map(build, BUILDS))
    VERSION = json.loads((builds["package"] / "packing-facts.json").read_text())["version"]
    signed, unsigned = scratch / "signed", scratch / "unsigned"
    for preset, formats in BUILDS.items():
        packed(builds[preset], formats, signed, keys.signing())
        packed(builds[preset], formats, unsigned, os.environ)
    publish = scratch / "publish"
    run(SOURCE / "tools/publish-release", signed, publish, env=dict(keys.signing(),
                                                                    SOURCE_DATE_EPOCH=str(EPOCH)))
    release = {"keys": keys, "other": other, "builds": builds, "signed": signed,
               "unsigned": unsigned, "publish": publish}


class Checksums(unittest.TestCase):
    def test_sha256sums_is_signed_by_the_release_key_alone_and_checks_out(self):
        publish, keys, other = release["publish"], release["keys"], release["other"]
        sums, signature = publish / "SHA256SUMS", publish / "SHA256SUMS.asc"
        self.assertEqual(run("sha256sum", "-c", "--quiet", sums.name, cwd=publish).returncode, 0)
        listed = {line.split("  ", 1)[1] for line in sums.read_text().splitlines()}
        self.assertEqual(listed, {path.relative_to(release["signed"]).as_posix()
                                  for path in release["signed"].rglob("*") if path.is_file()
                                  and "_CPack_Packages" not in path.parts})
        self.assertEqual((publish / "eight-queens-archive-keyring.pgp").read_bytes(),
                         keys.keyring.read_bytes())
        altered = scratch / "SHA256SUMS.altered"
        altered.write_bytes(sums.read_bytes().replace(b"  eight-queens", b"  eight-kings", 1))
        for verifier in ("gpgv", "sqv"):
            with self.subTest(verifier):
                check = lambda keyring, file: run(verifier, "--keyring", keyring, signature, file,
                                                  check=False)
                good = check(publish / "eight-queens-archive-keyring.pgp", sums)
                self.assertEqual(good.returncode, 0, said(good))
                for keyring, file in ((other.keyring, sums), (keys.keyring, altered)):
                    refused = check(keyring, file)
                    self.assertNotEqual(refused.returncode, 0, said(refused))
                    self.assertRegex(said(refused), r"(?i)bad signature|no public key|"
                                     r"missing key|manipulated|NO_PUBKEY")

    def test_publishing_again_gives_the_same_bytes_and_without_a_key_the_same_files_unsigned(self):
        again, unsigned = scratch / "publish-again", scratch / "publish-unsigned"
        run(SOURCE / "tools/publish-release", release["signed"], again,
            env=dict(release["keys"].signing(), SOURCE_DATE_EPOCH=str(EPOCH)))
        env = {k: v for k, v in release["keys"].env.items() if not k.startswith("EIGHT_QUEENS")}
        result = run(SOURCE / "tools/publish-release", release["signed"], unsigned,
                     env=dict(env, SOURCE_DATE_EPOCH=str(EPOCH)))
        self.assertIn(b"nothing is signed", result.stdout)
        signatures = re.compile(r"(\.asc|/InRelease|/Release\.gpg|\.pgp)$")
        files = lambda folder: {path.relative_to(folder).as_posix(): path.read_bytes()
                                for path in folder.rglob("*") if path.is_file()}
        published, repeated, plain = files(release["publish"]), files(again), files(unsigned)
        self.assertEqual(set(published), set(repeated))
        for name in published:
            if not signatures.search("/" + name):
                self.assertEqual(published[name], repeated[name], name)
        self.assertEqual({name: data for name, data in published.items()
                          if not signatures.search("/" + name)}, plain)


class Rpm(unittest.TestCase):
    def test_each_rpm_is_signed_by_the_release_key_alone(self):
        rpms = sorted(release["signed"].glob("*.rpm"))
        self.assertEqual(len(rpms), 2)
        for name, keys, verdict in (("release", release["keys"], "digests signatures OK"),
                                    ("other", release["other"], "SIGNATURES NOT OK")):
            database = scratch / f"rpmdb-{name}"
            run("rpm", "--dbpath", database, "--import", keys.armored)
            for package in rpms:
                with self.subTest(key=name, package=package.name):
                    result = run("rpm", "--dbpath", database, "-K", package, check=False)
                    self.assertIn(verdict, said(result))

    def test_an_unsigned_packing_says_so(self):
        build = release["builds"]["package"]
        result = run("cpack", "--config", build / "CPackConfig.cmake", "-B", scratch / "says",
                     "-D", "EIGHT_QUEENS_FORMATS=rpm",
                     env=dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH)))
        self.assertIn(b"The .rpm is not signed", result.stdout)


def the_program_in(zip_file):
    with zipfile.ZipFile(zip_file) as contents:
        name, = [n for n in contents.namelist() if n.endswith("/eight-queens.exe")]
        program = scratch / f"{zip_file.stem}-eight-queens.exe"
        program.write_bytes(contents.read(name))
    return program


class Authenticode(unittest.TestCase):
    def test_program_and_installer_carry_the_release_certificates_signature(self):
        zip_file, = release["signed"].glob("*.zip")
        msi, = release["signed"].glob("*.msi")
        program = the_program_in(zip_file)
        extracted = scratch / "from-the-msi"
        run("msiextract", "-C", extracted, msi)
        inside, = extracted.rglob("eight-queens.exe")
        self.assertEqual(inside.read_bytes(), program.read_bytes(), "the .zip's and the .msi's")
        for signed in (program, msi):
            for certificate, accepted in ((release["keys"].certificate, True),
                                          (release["other"].certificate, False)):
                with self.subTest(signed=signed.name, accepted=accepted):
                    result = run("osslsigncode", "verify", "-CAfile", certificate, "-in", signed,
                                 check=False)
                    self.assertEqual(result.returncode == 0, accepted, said(result))
                    if not accepted:
                        self.assertRegex(said(result), r"(?i)failed|error")

    def test_the_signed_program_runs_under_wine(self):
        zip_file, = release["signed"].glob("*.zip")
        result = run("wine", the_program_in(zip_file), stdin=subprocess.DEVNULL)
        self.assertEqual(result.stdout, PRINTOUT.replace(b"\n", b"\r\n"))

    def test_an_unsigned_packing_says_so_and_half_a_key_stops_it(self):
        build = release["builds"]["windows-i686"]
        pack = lambda folder, **keys: run(
            "cpack", "--config", build / "CPackConfig.cmake", "-D", "EIGHT_QUEENS_FORMATS=zip",
            "-B", scratch / folder,
            env=dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH), **keys), check=False)
        unsigned = pack("says-windows")
        self.assertEqual(unsigned.returncode, 0, said(unsigned))
        self.assertIn("eight-queens.exe is not signed", said(unsigned))
        keys = release["keys"]
        for given, missing in ((dict(EIGHT_QUEENS_AUTHENTICODE_CERT=str(keys.certificate)),
                                "EIGHT_QUEENS_AUTHENTICODE_KEY"),
                               (dict(EIGHT_QUEENS_AUTHENTICODE_KEY=str(keys.private)),
                                "EIGHT_QUEENS_AUTHENTICODE_CERT")):
            with self.subTest(missing=missing):
                stopped = pack(f"without-{missing}", **given)
                self.assertNotEqual(stopped.returncode, 0)
                self.assertRegex(said(stopped), rf"given without\s+{missing}")


class PackageTestsWithKeys(unittest.TestCase):
    """The package tests of the native and the Windows builds, run with the
    release's keys: every package they pack is signed."""

    def test_every_package_test_passes_on_signed_packages(self):
        for preset in ("package", "windows-i686"):
            with self.subTest(preset):
                result = run("ctest", "--test-dir", release["builds"][preset],
                             "-R", r"^(package|sbom)\.", "--output-on-failure", check=False,
                             env=dict(release["keys"].signing(), CI="true"))
                self.assertEqual(result.returncode, 0, said(result))


def rpm_parts(package):
    """An .rpm's lead, and what follows its signature header."""
    data = package.read_bytes()
    count, size = struct.unpack(">II", data[96 + 8:96 + 16])
    end = 96 + 16 + 16 * count + size
    end += -end % 8
    return data[:96], data[end:]


class Rebuild(unittest.TestCase):
    def test_a_rebuild_without_keys_is_the_release_but_for_its_signatures(self):
        signed, unsigned = release["signed"], release["unsigned"]
        for pattern in ("*.tar.gz", "*.deb"):
            for package in signed.glob(pattern):
                with self.subTest(package.name):
                    self.assertEqual(package.read_bytes(), (unsigned / package.name).read_bytes())
        for package in signed.glob("*.rpm"):
            with self.subTest(package.name):
                self.assertNotEqual(package.read_bytes(), (unsigned / package.name).read_bytes())
                self.assertEqual(rpm_parts(package), rpm_parts(unsigned / package.name))

    def test_the_published_signatures_reproduce_the_signed_zip_and_msi(self):
        again = packed(release["builds"]["windows-i686"], BUILDS["windows-i686"],
                       scratch / "with-signatures",
                       dict(os.environ, EIGHT_QUEENS_AUTHENTICODE_SIGNATURES=str(
                           release["publish"] / "authenticode")))
        for pattern in ("*.zip", "*.msi"):
            for package in release["signed"].glob(pattern):
                with self.subTest(package.name):
                    self.assertEqual(package.read_bytes(), (again / package.name).read_bytes())


def newer_release(name, env, epoch=LATER, signed=True):
    """A newer release, published: the native packages as version NEWER."""
    folder = scratch / f"{name}-packages"
    build = release["builds"]["package"]
    packed(build, ["deb", "rpm"], folder, env, epoch=epoch, CPACK_PACKAGE_VERSION=NEWER)
    publish = scratch / name
    run(SOURCE / "tools/publish-release", folder, publish, env=dict(env, SOURCE_DATE_EPOCH=str(epoch)))
    return publish


class Apt(unittest.TestCase):
    """apt in a clean Debian root, reading the project's repository alone,
    named in deb822 form, trusted for it alone through Signed-By."""

    @classmethod
    def setUpClass(cls):
        cls.root = scratch / "debian-root"
        sources = [path for path in Path("/etc/apt").glob("sources.list.d/*.sources")]
        sources += [p for p in [Path("/etc/apt/sources.list")] if p.exists() and p.stat().st_size]
        options = [f"--aptopt={path}" for path in sorted(Path("/etc/apt/apt.conf.d").glob("*"))]
        run("mmdebstrap", "--variant=apt", "--quiet", *options, "bookworm", cls.root, *sources)
        # The project's repository alone, and none of the settings above.
        for path in [*cls.root.glob("etc/apt/sources.list.d/*"),
                     *cls.root.glob("etc/apt/sources.list"),
                     *cls.root.glob("etc/apt/apt.conf.d/99mmdebstrap")]:
            path.unlink()
        keyring = cls.root / "usr/share/keyrings/eight-queens-archive-keyring.pgp"
        shutil.copyfile(release["publish"] / "eight-queens-archive-keyring.pgp", keyring)
        (cls.root / "etc/apt/sources.list.d/eight-queens.sources").write_text(
            "Types: deb\nURIs: file:/srv/eight-queens\nSuites: stable\nComponents: main\n"
            "Signed-By: /usr/share/keyrings/eight-queens-archive-keyring.pgp\n")

    def serve(self, publish):
        """Puts a published apt repository where the root's apt reads it."""
        target = self.root / "srv/eight-queens"
        if target.exists():
            shutil.rmtree(target)
        shutil.copytree(publish / "debian", target)

    def apt(self, *command, check=True):
        return run("chroot", self.root, "apt-get", "-q", "-y", *command, check=check,
                   env=dict(os.environ, DEBIAN_FRONTEND="noninteractive", LC_ALL="C"))

    def installed(self):
        result = run("chroot", self.root, "dpkg-query", "-W", "-f", "${Version}", "eight-queens",
                     check=False)
        return result.stdout.decode() or None

    def test_installs_upgrades_and_purges_and_refuses_what_is_not_the_release(self):
        self.serve(release["publish"])
        self.apt("update")
        self.apt("install", "eight-queens")
        self.assertEqual(self.installed(), VERSION)
        program = run("chroot", self.root, "eight-queens", stdin=subprocess.DEVNULL)
        self.assertEqual(program.stdout, PRINTOUT)

        keys, other = release["keys"], release["other"]
        newer = newer_release("publish-newer", keys.signing())
        for name, tamper, words in (
            ("signed by another key", self.signed_by(other), r"NO_PUBKEY"),
            ("its Packages altered", self.altered_packages, r"Hash Sum mismatch|unexpected size"),
            ("no longer signed", self.unsigned, r"is no longer signed"),
        ):
            with self.subTest(name):
                self.serve(newer)
                tamper(self.root / "srv/eight-queens")
                update = self.apt("update", check=False)
                self.apt("upgrade", check=False)
                self.assertEqual(self.installed(), VERSION, "apt took the tampered release")
                self.assertRegex(said(update), words)
        with self.subTest("a swapped package"):
            self.serve(newer)
            self.apt("update")
            pool = next((self.root / "srv/eight-queens/pool").rglob(f"*_{NEWER}_amd64.deb"))
            pool.write_bytes(next(release["signed"].glob("*_arm64.deb")).read_bytes())
            upgrade = self.apt("upgrade", check=False)
            self.assertEqual(self.installed(), VERSION, "apt installed a swapped package")
            self.assertRegex(said(upgrade), r"Hash Sum mismatch|size mismatch|unexpected size")

        self.serve(newer)
        self.apt("update")
        self.apt("upgrade")
        self.assertEqual(self.installed(), NEWER)
        self.apt("purge", "eight-queens")
        self.assertIsNone(self.installed())
        self.assertFalse((self.root / "usr/bin/eight-queens").exists())

    @staticmethod
    def signed_by(keys):
        def sign(repository):
            suite = repository / "dists/stable"
            keys.sign(suite / "Release", suite / "InRelease", clear=True)
            keys.sign(suite / "Release", suite / "Release.gpg")
        return sign

    @staticmethod
    def altered_packages(repository):
        packages = repository / "dists/stable/main/binary-amd64/Packages"
        packages.write_text(packages.read_text().replace(f"Version: {NEWER}", "Version: 9.9.9"))
        for compressed in packages.parent.glob("Packages.*"):
            compressed.unlink()

    @staticmethod
    def unsigned(repository):
        for name in ("InRelease", "Release.gpg"):
            (repository / "dists/stable" / name).unlink()


class Dnf(unittest.TestCase):
    """dnf in an installroot, from the project's repository with gpgcheck
    and repo_gpgcheck, and the release key as its gpgkey."""

    def dnf(self, root, publish, *command, check=True):
        repos = root.parent / f"{root.name}-repos"
        repos.mkdir(exist_ok=True)
        (repos / "eight-queens.repo").write_text(
            "[eight-queens]\nname=eight-queens\n"
            f"baseurl=file://{publish}/rpm/$basearch\n"
            "enabled=1\ngpgcheck=1\nrepo_gpgcheck=1\nskip_if_unavailable=False\n"
            f"gpgkey=file://{release['publish']}/eight-queens-archive-keyring.asc\n")
        return run("dnf", "-y", "-q", f"--installroot={root}", f"--setopt=reposdir={repos}",
                   f"--setopt=cachedir={root.parent / (root.name + '-cache')}",
                   "--setopt=metadata_expire=0", "--releasever=12", *command, check=check)

    def installed(self, root):
        result = run("rpm", f"--root={root}", "-q", "--queryformat", "%{VERSION}", "eight-queens",
                     check=False)
        return result.stdout.decode() if result.returncode == 0 else None

    def test_installs_upgrades_and_removes_and_refuses_what_is_not_the_release(self):
        root = scratch / "dnf-root"
        root.mkdir()
        self.dnf(root, release["publish"], "install", "eight-queens")
        self.assertEqual(self.installed(root), VERSION)
        program = run(root / "usr/bin/eight-queens", stdin=subprocess.DEVNULL)
        self.assertEqual(program.stdout, PRINTOUT)

        keys, other = release["keys"], release["other"]
        newer = newer_release("publish-newer-rpm", keys.signing())
        tampered = scratch / "dnf-tampered"
        for name, tamper, words in (
            ("its repomd.xml altered", self.altered_metadata,
             r"repomd.xml GPG signature verification error"),
            ("its metadata signed by another key", self.metadata_signed_by(other),
             r"repomd.xml GPG signature verification error"),
            ("its package signed by another key", self.package_signed_by(other, keys),
             r"GPG check FAILED"),
        ):
            with self.subTest(name):
                if tampered.exists():
                    shutil.rmtree(tampered)
                shutil.copytree(newer, tampered)
                tamper(tampered / "rpm/x86_64")
                upgrade = self.dnf(root, tampered, "upgrade", "eight-queens", check=False)
                self.assertEqual(self.installed(root), VERSION, "dnf took the tampered release")
                self.assertRegex(said(upgrade), words)

        self.dnf(root, newer, "upgrade", "eight-queens")
        self.assertEqual(self.installed(root), NEWER)
        self.dnf(root, newer, "remove", "eight-queens")
        self.assertIsNone(self.installed(root))

    @staticmethod
    def altered_metadata(repository):
        repomd = repository / "repodata/repomd.xml"
        repomd.write_text(repomd.read_text().replace("<revision>", "<revision>1"))

    @staticmethod
    def metadata_signed_by(keys):
        def sign(repository):
            keys.sign(repository / "repodata/repomd.xml", repository / "repodata/repomd.xml.asc")
        return sign

    @staticmethod
    def package_signed_by(other, keys):
        def sign(repository):
            package, = repository.glob("*.rpm")
            run("rpmsign", "--define", f"_gpg_name {other.fingerprint}", "--define",
                "__gpg /usr/bin/gpg", "--delsign", package, env=other.env)
            run("rpmsign", "--define", f"_gpg_name {other.fingerprint}", "--define",
                "__gpg /usr/bin/gpg", "--addsign", package, env=other.env)
            shutil.rmtree(repository / "repodata")
            os.utime(package, (LATER, LATER))
            run("createrepo_c", "--quiet", "--no-database", f"--revision={LATER}",
                "--set-timestamp-to-revision", repository)
            keys.sign(repository / "repodata/repomd.xml", repository / "repodata/repomd.xml.asc")
        return sign


def main():
    global SOURCE, VERSION
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", type=Path, default=SOURCE)
    parser.add_argument("--group", help="run only the cases of this class")
    parser.add_argument("--missing-packages", action="store_true",
                        help="print the Debian packages of the tools it needs that are missing")
    options = parser.parse_args()
    if options.missing_packages:
        print(" ".join(sorted({package for name, package in TOOLS.items()
                               if not shutil.which(name)})))
        return 0
    SOURCE = options.source.resolve()
    return run_cases(sys.modules[__name__], options.group)


if __name__ == "__main__":
    sys.exit(main())
