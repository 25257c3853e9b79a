#!/usr/bin/env python3
"""Tests of a signed release, made as a releaser makes it, from the outside,
with the real clients.

    release_test.py [--source DIR] [--group CLASS]
    release_test.py --missing-packages

Makes throwaway keys in scratch folders: a throwaway certificate authority,
which issues a certificate for a web server on 127.0.0.1, one for an RFC
3161 time-stamping authority (openssl ts behind a small HTTP server, on
127.0.0.1) and the release's code-signing certificate, whose private key is
encrypted; an OpenPGP release key with a passphrase, which gpg-agent never
keeps, so that gpg reads it from its file each time; and a second key and a
self-signed certificate that are not the release's. In a clone of the
source tree, as a releaser does, it runs the native and the Windows
workflows whole (and packs the 64-bit ARM build), the keys and their
passphrase files given, some in the environment and some as cache
variables, the Authenticode signatures timestamped; packs the same builds
again with every setting cleared, unsigned; and publishes the signed
release with tools/publish-release into the clone's build/publish, served
over HTTPS on 127.0.0.1. In a second clone, with the published release
copied to the same place, it types the rebuild check of docs/releasing.md
and its comparison.
Then it checks the checksums' signature with gpgv and sqv, the .rpm's with
rpm, the Windows program's and installer's with osslsigncode, also after
the certificate has expired, holds the rebuild to the release, and types
the README's steps: apt in a clean Debian root made by mmdebstrap and dnf in
an installroot, both trusting the authority, install, upgrade to a newer
release published in one step while served, and remove the program, each
refusing what was tampered with or signed by another key. Every refusal is
known by its outcome and by what apt or dnf said, not by an exit status.
The second form prints the Debian packages of the tools it needs that are
missing.

Exits 0 when every case passed, 77 when every case was skipped, 1 otherwise.
"""

import argparse
import hashlib
import http.server
import json
import os
import re
import shlex
import shutil
import signal
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request
import zipfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree
SOURCE = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(SOURCE / "packaging"))

from console_test import COLUMNS, IN_CI, run_cases  # noqa: E402
from keys import unset  # noqa: E402 (the packing program's signing settings, all empty)
from publish_test import PINENTRY_PLACES, add_sources  # noqa: E402

VERSION = ""
NEWER = "1.0.1"  # the version of the release that an upgrade takes
# The archive time of the release, the commit's, and of the versions
# published after it, which setUpModule dates between it and the clock:
# the newer release that an upgrade takes, a newer one still, then a fix of
# an older series, which does not displace it.
DATES = {}
AFTER = ("1.1.0", "1.0.2")
MACHINES = "amd64,arm64,win32"  # what the release's builds are for
TIMEOUT = 900  # s, for a workflow, a packing or an install
PRINTOUT = b"".join(b"%d\n" % column for column in COLUMNS)
BUILDS = {"package": ["deb", "rpm", "tar.gz"], "linux-arm64": ["deb", "rpm", "tar.gz"],
          "windows-i686": ["zip", "msi"]}
# The project's home page and contact, which the release names, and which a
# rebuild gives as the release's .deb names them.
PROJECT = {"EIGHT_QUEENS_HOMEPAGE": "https://eight-queens.example.org/releases/",
           "EIGHT_QUEENS_CONTACT": "eight-queens releasers <releases@eight-queens.example.org>"}
# Where the releaser gives each setting, for each build: these in the cache
# (-D at configure), the rest in the environment, so that both ways sign.
CACHED = {"package": ["EIGHT_QUEENS_SIGNING_KEY"],
          "linux-arm64": ["EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE"],
          "windows-i686": ["EIGHT_QUEENS_AUTHENTICODE_KEY",
                           "EIGHT_QUEENS_AUTHENTICODE_PASSPHRASE_FILE"]}
TOOLS = {"gpg": "gpg", "gpgv": "gpgv", "sqv": "sqv", "gpgconf": "gpgconf", "rpm": "rpm",
         "rpmsign": "rpm", "osslsigncode": "osslsigncode", "openssl": "openssl",
         "apt-ftparchive": "apt-utils", "createrepo_c": "createrepo-c", "xz": "xz-utils",
         "dnf": "dnf", "mmdebstrap": "mmdebstrap", "msiextract": "msitools", "wine": "wine",
         "wineserver": "wine", "cmake": "cmake", "cpack": "cmake", "curl": "curl", "git": "git"}
# What a shell of the releaser's or the rebuilder's holds: none of the
# caller's keys, the commit's time as the archive time, and the Wine prefix
# that each clone's Windows build gives its tests.
ENVIRONMENT = {name: value for name, value in os.environ.items()
               if not name.startswith("EIGHT_QUEENS_")
               and name not in ("SOURCE_DATE_EPOCH", "WINEPREFIX")}

scratch = None  # the module's scratch folder
release = None  # what setUpModule made


def run(*command, check=True, **options):
    """Runs command in a process group of its own, which ends with it, or
    is killed whole once the timeout passes."""
    timeout, given = options.pop("timeout", TIMEOUT), options.pop("input", None)
    process = subprocess.Popen([str(part) for part in command], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, stdin=options.pop("stdin", (
                                   subprocess.PIPE if given else subprocess.DEVNULL)),
                               start_new_session=True, **options)
    try:
        stdout, stderr = process.communicate(given, timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        stdout, stderr = process.communicate()
        raise AssertionError(f"{' '.join(map(str, command))} took over {timeout} s:\n"
                             f"{stdout.decode(errors='replace')}"
                             f"{stderr.decode(errors='replace')}") from None
    finally:
        # And whatever it left running in its group, such as a Wine server.
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    result = subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr)
    if check and result.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} failed ({result.returncode}):\n"
                             f"{said(result)}")
    return result


def said(result):
    return (result.stdout + result.stderr).decode(errors="replace")


class Authority:
    """A throwaway certificate authority, and the certificates it issues."""

    def __init__(self, folder):
        self.folder = folder
        self.certificate, self.private = folder / "authority.pem", folder / "authority-key.pem"
        run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
            "-subj", "/CN=eight-queens test authority",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-keyout", self.private, "-out", self.certificate)
        self.serial = 1

    def issue(self, name, extensions, passphrase=None):
        """A certificate for name, and its private key: encrypted with the
        passphrase in the file passphrase, where given."""
        self.serial += 1
        key, request = self.folder / f"{name}-key.pem", self.folder / f"{name}.csr"
        certificate, settings = self.folder / f"{name}.pem", self.folder / f"{name}.ext"
        settings.write_text("basicConstraints=CA:FALSE\n" + "".join(f"{line}\n"
                                                                for line in extensions))
        encrypted = ["-aes-256-cbc", "-pass", f"file:{passphrase}"] if passphrase else []
        run("openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
            *encrypted, "-out", key)
        unlocked = ["-passin", f"file:{passphrase}"] if passphrase else []
        run("openssl", "req", "-new", "-key", key, *unlocked, "-subj", f"/CN={name}",
            "-out", request)
        run("openssl", "x509", "-req", "-in", request, "-CA", self.certificate,
            "-CAkey", self.private, "-set_serial", self.serial, "-days", "30",
            "-extfile", settings, "-out", certificate)
        return certificate, key


class Keys:
    """An OpenPGP key with a passphrase, in a keyring folder of its own whose
    gpg-agent keeps no passphrase, so that every signature reads it from its
    file; and a code-signing certificate with its private key: issued by the
    authority, where one is given, the key encrypted with a passphrase of
    its own, else signed by itself."""

    def __init__(self, folder, name, authority=None):
        self.home = folder / f"gnupg-{name}"
        self.home.mkdir(mode=0o700)
        (self.home / "gpg-agent.conf").write_text("default-cache-ttl 0\nmax-cache-ttl 0\n")
        self.env = dict(ENVIRONMENT, GNUPGHOME=str(self.home))
        # Named as a file a packer may name it, with a space and a quote.
        self.passphrase = folder / f"the {name} key's passphrase"
        self.passphrase.write_text(f"the {name} key's passphrase\n")
        self.gpg = ["gpg", "--batch", "--pinentry-mode", "loopback",
                    "--passphrase-file", self.passphrase]
        run(*self.gpg, "--quick-gen-key", f"eight-queens {name} <{name}@eight-queens.invalid>",
            "rsa3072", "sign", "2y", env=self.env)
        listing = run("gpg", "--batch", "--with-colons", "--list-keys", env=self.env).stdout
        self.fingerprint = re.search(rb"^fpr:+([0-9A-F]+):", listing, re.M).group(1).decode()
        self.keyring = folder / f"{name}-keyring.pgp"
        self.keyring.write_bytes(run("gpg", "--batch", "--export", self.fingerprint,
                                     env=self.env).stdout)
        self.armored = folder / f"{name}-key.asc"
        self.armored.write_bytes(run("gpg", "--batch", "--armor", "--export", self.fingerprint,
                                     env=self.env).stdout)
        self.key_passphrase = None
        if authority:
            self.key_passphrase = folder / f"{name}-authenticode-passphrase"
            self.key_passphrase.write_text(f"the {name} certificate's passphrase\n")
            self.certificate, self.private = authority.issue(
                f"eight-queens {name}", ["keyUsage=critical,digitalSignature",
                                         "extendedKeyUsage=codeSigning"], self.key_passphrase)
        else:
            self.certificate = folder / f"{name}-cert.pem"
            self.private = folder / f"{name}-key.pem"
            run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                "-subj", f"/CN=eight-queens {name}", "-addext", "extendedKeyUsage=codeSigning",
                "-keyout", self.private, "-out", self.certificate)

    def settings(self):
        """What a releaser gives to sign with these keys."""
        given = {"EIGHT_QUEENS_SIGNING_KEY": self.fingerprint,
                 "EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE": str(self.passphrase),
                 "EIGHT_QUEENS_AUTHENTICODE_CERT": str(self.certificate),
                 "EIGHT_QUEENS_AUTHENTICODE_KEY": str(self.private)}
        if self.key_passphrase:
            given["EIGHT_QUEENS_AUTHENTICODE_PASSPHRASE_FILE"] = str(self.key_passphrase)
        return given

    def signing(self):
        """The environment that packs and publishes with these keys, every
        setting in it, and none of the builds' cache."""
        return {**self.env, **unset(), **self.settings()}

    def sign(self, file, output, clear=False):
        mode = ["--clearsign"] if clear else ["--armor", "--detach-sign"]
        run(*self.gpg, "--yes", "--local-user", self.fingerprint, *mode, "--output", output,
            file, env=self.env)


class Server:
    """A server on 127.0.0.1, in a thread of its own, stopped with the module."""

    def __init__(self, handler, context=None):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        if context:
            self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        thread.start()
        unittest.addModuleCleanup(self.server.shutdown)


class Release(Server):
    """The published release, served over HTTPS as a web server serves it:
    each request reads the file from the folder named `folder` as it is
    then."""

    def __init__(self, authority):
        certificate, key = authority.issue("127.0.0.1", [
            "subjectAltName=IP:127.0.0.1", "extendedKeyUsage=serverAuth"])
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        self.folder = None
        served = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *arguments, **options):
                super().__init__(*arguments, directory=str(served.folder), **options)

            def log_message(self, *arguments):
                pass

        super().__init__(Handler, context)
        self.url = f"https://127.0.0.1:{self.port}"


class TimeStampingAuthority(Server):
    """An RFC 3161 time-stamping authority: openssl ts answering each query
    posted to it, with a certificate of the authority's."""

    def __init__(self, authority):
        certificate, key = authority.issue("eight-queens test time-stamping authority", [
            "extendedKeyUsage=critical,timeStamping"])
        folder = authority.folder
        settings = folder / "tsa.cnf"
        settings.write_text(f"[tsa]\ndefault_tsa = tsa_config\n[tsa_config]\n"
                            f"serial = {folder}/tsa-serial\nsigner_digest = sha256\n"
                            f"default_policy = 1.3.6.1.4.1.4146.2.3\n"
                            f"digests = sha256, sha384, sha512\ness_cert_id_alg = sha256\n")
        (folder / "tsa-serial").write_text("01\n")
        lock = threading.Lock()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                with lock, tempfile.TemporaryDirectory(dir=folder) as work:
                    (Path(work) / "query").write_bytes(query)
                    answer = subprocess.run(
                        ["openssl", "ts", "-reply", "-config", settings, "-queryfile",
                         Path(work) / "query", "-signer", certificate, "-inkey", key,
                         "-chain", authority.certificate, "-out", Path(work) / "reply"],
                        capture_output=True, timeout=TIMEOUT)
                    reply = (Path(work) / "reply").read_bytes() if answer.returncode == 0 else b""
                self.send_response(200 if reply else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *arguments):
                pass

        super().__init__(Handler)
        self.url = f"http://127.0.0.1:{self.port}/"


def publish(packages, out, env, check=True, machines=None):
    """Publishes packages into out, for the address the server serves: the
    release's machines, or the native one's alone for a newer release."""
    machines = machines or (MACHINES if (packages / f"eight-queens-{VERSION}-win32.zip").exists()
                            else "amd64")
    return run(SOURCE / "tools/publish-release", "--url", release["server"].url,
               "--only", machines, packages, out, env=env, check=check)


def readme_steps(after):
    """The lines of the README's first command block after the text after,
    with the release's address, as a user types them."""
    readme = (SOURCE / "README.md").read_text()
    block = re.search(r"```\n(.*?)```", readme[readme.index(after):], re.S).group(1)
    return block.replace("RELEASES", release["server"].url).splitlines()


def documented_comparison():
    """The command of docs/releasing.md that holds a rebuild to the release,
    with the release's version."""
    document = (SOURCE / "docs/releasing.md").read_text()
    blocks = re.findall(r"```\n(.*?)```", document[document.index("### Checking a rebuild"):],
                        re.S)
    return next(block for block in blocks if "not the release's" in block).replace(
        "VERSION", VERSION)


def documented_rebuild():
    """The command of docs/releasing.md's rebuild check, as a rebuilder
    types it, with the release's version and the authority that issued its
    certificates."""
    document = (SOURCE / "docs/releasing.md").read_text()
    block = re.search(r"```\n(.*?)```", document[document.index("### Checking a rebuild"):],
                      re.S).group(1)
    return block.replace("VERSION", VERSION).replace(
        "/path/to/AUTHORITIES.pem", str(release["authority"].certificate)).replace(
        "='HOMEPAGE'", "=" + shlex.quote(PROJECT["EIGHT_QUEENS_HOMEPAGE"])).replace(
        "='CONTACT'", "=" + shlex.quote(PROJECT["EIGHT_QUEENS_CONTACT"]))


def packed(build, formats, folder, env, **variables):
    """Packs a build in each format into folder, as of the archive time;
    returns what cpack said."""
    env = dict(env, SOURCE_DATE_EPOCH=str(variables.pop("epoch", DATES[VERSION])))
    variables["EIGHT_QUEENS_FORMATS"] = ";".join(formats)
    defines = [part for name, value in variables.items() for part in ("-D", f"{name}={value}")]
    return run("cpack", "--config", build / "CPackConfig.cmake", "-B", folder, *defines, env=env)


def checkout(folder):
    """A clone of the source tree in folder, its work tree as the source
    tree's is: in CI, a clone of the commit, the same; on a developer's
    machine, with what is not committed yet."""
    run("git", "clone", "--quiet", SOURCE, folder)
    listed = run("git", "-C", SOURCE, "ls-files", "-z", "--modified", "--others",
                 "--exclude-standard").stdout
    for name in filter(None, listed.decode().split("\0")):
        if (SOURCE / name).is_file():
            (folder / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(SOURCE / name, folder / name)
        elif (folder / name).is_file():
            (folder / name).unlink()
    return folder


def releasers_workflow(clone, preset, keys, timestamps):
    """Signs a build as the releaser does, from a clone: configure with the
    settings the build takes from the cache, then the preset's whole
    workflow (or, for the 64-bit ARM build, whose tests run under qemu, its
    build and packing alone), the others in the environment."""
    given = dict(keys.settings(), EIGHT_QUEENS_AUTHENTICODE_TIMESTAMP_URL=timestamps.url)
    cached = [f"-D{name}={value}" for name, value in PROJECT.items()] + [
        f"-D{name}={given.pop(name)}" for name in CACHED[preset]]
    env = dict(keys.env, **given)
    if preset == "linux-arm64":
        run("cmake", "--preset", preset, "-DBUILD_TESTING=OFF", *cached, cwd=clone, env=env)
        run("cmake", "--build", "--preset", preset, cwd=clone, env=env)
        run("cpack", "--preset", preset, cwd=clone, env=env)
    else:
        run("cmake", "--preset", preset, *cached, cwd=clone, env=env)
        run("cmake", "--workflow", "--preset", "package" if preset == "package"
            else f"package-{preset}", cwd=clone, env=env)
    return preset, clone / "build" / preset


def stop_agents_and_wine():
    """Stops every gpg-agent that gpg, or dnf through librepo, started in a
    keyring folder below the scratch folder, and every Wine server of the
    test's and the clones' Wine prefixes."""
    for folder in scratch.iterdir():
        if folder.name != "clones":
            for socket in list(folder.rglob("S.gpg-agent")):
                run("gpgconf", "--homedir", socket.parent, "--kill", "all", check=False)
    for prefix in [scratch / "wine-prefix", *scratch.glob("clones/*/build/windows-i686/wine-prefix")]:
        if prefix.is_dir():
            run("wineserver", "-k", check=False, env=dict(ENVIRONMENT, WINEPREFIX=str(prefix)))


def setUpModule():
    global scratch, release, VERSION
    missing = [f"{name} ({package})" for name, package in TOOLS.items() if not shutil.which(name)]
    if not (SOURCE / ".git").exists():
        missing.append(f"a git repository at {SOURCE}, which the releaser clones")
    if missing:
        if IN_CI:
            raise RuntimeError(f"the release test needs {', '.join(missing)}")
        raise unittest.SkipTest(f"not installed: {', '.join(missing)}")
    folder = tempfile.TemporaryDirectory(prefix="eight-queens-release-")
    unittest.addModuleCleanup(folder.cleanup)
    scratch = Path(folder.name)
    unittest.addModuleCleanup(stop_agents_and_wine)
    os.environ["WINEPREFIX"] = str(scratch / "wine-prefix")
    os.environ.setdefault("WINEDEBUG", "-all")

    authority_folder = scratch / "authority"
    authority_folder.mkdir()
    authority = Authority(authority_folder)
    keys, other = Keys(scratch, "release", authority), Keys(scratch, "other")
    server, timestamps = Release(authority), TimeStampingAuthority(authority)
    release = {"keys": keys, "other": other, "authority": authority, "server": server,
               "timestamps": timestamps}

    # The releaser's clone, and the rebuilder's, who packs the native build
    # without keys meanwhile.
    releasers, rebuilders = checkout(scratch / "clones/releaser"), checkout(
        scratch / "clones/rebuilder")
    pool = ThreadPoolExecutor(max_workers=len(BUILDS) + 1)
    unittest.addModuleCleanup(pool.shutdown)
    native_rebuild = pool.submit(run, "sh", "-c", (
        "cmake --preset package -DBUILD_TESTING=OFF "
        + " ".join(shlex.quote(f"-D{name}={value}") for name, value in PROJECT.items())
        + " && cmake --build --preset package && cpack --preset package"),
        cwd=rebuilders, env=ENVIRONMENT)
    builds = dict(pool.map(lambda preset: releasers_workflow(releasers, preset, keys, timestamps),
                           BUILDS))
    facts = json.loads((builds["package"] / "packing-facts.json").read_text())
    VERSION, epoch = facts["version"], int(facts["archive_time"])
    # Publishing refuses packages dated after the clock.
    step = (int(time.time()) - epoch) // 4
    DATES.update({VERSION: epoch, NEWER: epoch + step, "1.0.2": epoch + 2 * step,
                  "1.1.0": epoch + 3 * step})
    signed, unsigned = releasers / "build/packages", scratch / "unsigned"
    for preset, formats in BUILDS.items():
        packed(builds[preset], formats, unsigned, {**ENVIRONMENT, **unset()})
    for packages in (signed, unsigned):
        add_sources(packages, VERSION, epoch)
    run("tools/publish-release", "--url", server.url, "--only", MACHINES, cwd=releasers,
        env=keys.signing())
    published = releasers / "build/publish"
    # The rebuilder's copy of the release, where the document has it, as a
    # mirror copies it; then the check as the document types it.
    shutil.copytree(published, rebuilders / "build/publish", symlinks=True)
    native_rebuild.result()
    rebuilt = pool.submit(run, "sh", "-c", documented_rebuild(), cwd=rebuilders,
                          env=dict(ENVIRONMENT, PWD=str(rebuilders)))
    release.update(builds=builds, signed=signed, unsigned=unsigned, publish=published,
                   rebuilders=rebuilders, rebuilt=rebuilt)


class Checksums(unittest.TestCase):
    def test_sha256sums_is_signed_by_the_release_key_alone_and_checks_out(self):
        publish, keys, other = release["publish"], release["keys"], release["other"]
        version = publish / VERSION
        sums, signature = version / "SHA256SUMS", version / "SHA256SUMS.asc"
        self.assertEqual(run("sha256sum", "-c", "--quiet", sums.name, cwd=version).returncode, 0)
        listed = {line.split("  ", 1)[1] for line in sums.read_text().splitlines()}
        signatures = {f"authenticode/{name}.sig" for name in ("eight-queens.exe",
                                                               f"eight-queens-{VERSION}-win32.msi")}
        self.assertEqual(listed, {path.relative_to(release["signed"]).as_posix()
                                  for path in release["signed"].rglob("*") if path.is_file()
                                  and "_CPack_Packages" not in path.parts}
                         | {"index.html", "README.md", "LICENSE"} | signatures)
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
        publish(release["signed"], again, dict(release["keys"].signing(),
                                               SOURCE_DATE_EPOCH=str(DATES[NEWER])))
        env = {k: v for k, v in release["keys"].env.items() if not k.startswith("EIGHT_QUEENS")}
        result = publish(release["signed"], unsigned, env)
        self.assertIn(b"nothing signed", result.stdout)
        signatures = re.compile(r"(\.asc|/InRelease|/Release\.gpg|\.pgp)$")
        # Every file but the signatures; the links into the current
        # generation, and its own copy of the page, are those files.
        files = lambda folder: {path.relative_to(folder).as_posix(): path.read_bytes()
                                for path in folder.rglob("*") if path.is_file()}
        published, repeated, plain = files(release["publish"]), files(again), files(unsigned)
        self.assertEqual(set(published), set(repeated))
        for name in published:
            if not signatures.search("/" + name):
                self.assertEqual(published[name], repeated[name], name)
        # Unsigned, the pages say so where they gave the key's fingerprint,
        # and SHA256SUMS lists the version's page; the rest is the same.
        self.assertIn(b"This release is not signed.", plain[f"{VERSION}/index.html"])
        unlike = re.compile(r"(^|/)(index\.html|SHA256SUMS|releases\.json)$")
        self.assertEqual({name: data for name, data in published.items()
                          if not signatures.search("/" + name) and not unlike.search(name)},
                         {name: data for name, data in plain.items() if not unlike.search(name)})


def refused(build, formats, given, words):
    """Asserts that packing the build with only the settings given stops
    in one sentence that matches words, and packs nothing."""
    folder = Path(tempfile.mkdtemp(dir=scratch))
    # No terminal or display that gpg's pinentry could ask at.
    env = {**{name: value for name, value in ENVIRONMENT.items() if name not in PINENTRY_PLACES},
           **unset(), **given, "SOURCE_DATE_EPOCH": str(DATES[VERSION])}
    result = run("cpack", "--config", build / "CPackConfig.cmake", "-B", folder,
                 "-D", f"EIGHT_QUEENS_FORMATS={';'.join(formats)}", env=env, check=False)
    test = unittest.TestCase()
    test.assertNotEqual(result.returncode, 0, said(result))
    stop, = re.findall(r"(?m)^packaging: (.*)$", said(result))
    test.assertRegex(stop, words)
    test.assertEqual([path.name for path in folder.iterdir() if path.is_file()], [])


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

    def test_a_packing_with_every_setting_cleared_says_it_is_unsigned(self):
        build = release["builds"]["package"]  # whose cache holds the key
        result = packed(build, ["rpm"], scratch / "says-rpm", {**ENVIRONMENT, **unset()})
        self.assertIn(b"The .rpm is not signed", result.stdout)

    def test_a_key_that_cannot_sign_stops_packing_naming_the_setting_to_give(self):
        keys = release["keys"]
        key = {"GNUPGHOME": str(keys.home), "EIGHT_QUEENS_SIGNING_KEY": keys.fingerprint}
        wrong = scratch / "wrong-passphrase"
        wrong.write_text("not the passphrase\n")
        for name, given, words in (
            ("no passphrase", {}, r"without a terminal: .* EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE$"),
            ("a wrong one", {"EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE": str(wrong)},
             r"wrong passphrase .*EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE"),
            ("no such key", {"EIGHT_QUEENS_SIGNING_KEY": "0123456789ABCDEF"},
             r"no secret key 0123456789ABCDEF .*EIGHT_QUEENS_SIGNING_KEY names$"),
        ):
            with self.subTest(name):
                refused(release["builds"]["package"], ["tar.gz", "rpm"], {**key, **given}, words)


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
        authority = release["authority"].certificate
        for signed in (program, msi):
            for trusted, accepted in ((authority, True), (release["other"].certificate, False)):
                with self.subTest(signed=signed.name, accepted=accepted):
                    result = run("osslsigncode", "verify", "-CAfile", trusted,
                                 "-TSA-CAfile", authority, "-in", signed, check=False)
                    self.assertEqual(result.returncode == 0, accepted, said(result))
                    if accepted:
                        self.assertIn("Subject: /CN=eight-queens release", said(result))
                    else:
                        self.assertRegex(said(result), r"(?i)failed|error")

    def test_the_timestamped_signatures_still_verify_once_the_certificate_has_expired(self):
        zip_file, = release["signed"].glob("*.zip")
        msi, = release["signed"].glob("*.msi")
        expired = int(time.time()) + 60 * 86400  # the certificate is valid for 30 days
        page = (release["publish"] / "index.html").read_text()
        self.assertIn("carry an RFC 3161 timestamp", page)
        for signed in (the_program_in(zip_file), msi):
            with self.subTest(signed.name):
                check = lambda *trust: run("osslsigncode", "verify", "-CAfile",
                                           release["authority"].certificate, *trust, "-time",
                                           expired, "-in", signed, check=False)
                timestamped = check("-TSA-CAfile", release["authority"].certificate)
                self.assertEqual(timestamped.returncode, 0, said(timestamped))
                self.assertIn("Timestamp Server Signature verification: ok", said(timestamped))
                # Without trusting the time-stamping authority, the signature
                # is checked at that time, and the certificate has expired.
                untrusted = check()
                self.assertNotEqual(untrusted.returncode, 0, said(untrusted))
                self.assertIn("certificate has expired", said(untrusted))

    def test_the_signed_program_runs_under_wine(self):
        zip_file, = release["signed"].glob("*.zip")
        result = run("wine", the_program_in(zip_file))
        self.assertEqual(result.stdout, PRINTOUT.replace(b"\n", b"\r\n"))

    def test_a_packing_with_every_setting_cleared_says_it_is_unsigned(self):
        build = release["builds"]["windows-i686"]  # whose cache holds the key
        result = packed(build, ["zip"], scratch / "says-zip", {**ENVIRONMENT, **unset()})
        self.assertIn(b"eight-queens.exe is not signed", result.stdout)

    def test_a_key_that_cannot_sign_stops_packing_naming_the_setting_to_give(self):
        keys, other = release["keys"], release["other"]
        wrong = scratch / "wrong-passphrase"
        wrong.write_text("not the passphrase\n")
        settings = keys.settings()
        pair = {name: settings[name] for name in ("EIGHT_QUEENS_AUTHENTICODE_CERT",
                                                  "EIGHT_QUEENS_AUTHENTICODE_KEY")}
        for name, given, words in (
            ("the certificate alone", {"EIGHT_QUEENS_AUTHENTICODE_CERT": str(keys.certificate)},
             r"given without EIGHT_QUEENS_AUTHENTICODE_KEY"),
            ("the key alone", {"EIGHT_QUEENS_AUTHENTICODE_KEY": str(keys.private)},
             r"given without EIGHT_QUEENS_AUTHENTICODE_CERT"),
            ("an encrypted key without its passphrase", pair,
             r"is encrypted: .* in EIGHT_QUEENS_AUTHENTICODE_PASSPHRASE_FILE$"),
            ("a wrong passphrase", dict(pair, EIGHT_QUEENS_AUTHENTICODE_PASSPHRASE_FILE=str(
                wrong)), r"^EIGHT_QUEENS_AUTHENTICODE_PASSPHRASE_FILE names .* which does not "
                         r"hold the passphrase"),
            ("another certificate's key", dict(pair, EIGHT_QUEENS_AUTHENTICODE_KEY=str(
                other.private)), r"is not the private key of the certificate"),
        ):
            with self.subTest(name):
                refused(release["builds"]["windows-i686"], ["zip"], given, words)


def rpm_parts(package):
    """An .rpm's lead, and what follows its signature header."""
    data = package.read_bytes()
    count, size = struct.unpack(">II", data[96 + 8:96 + 16])
    end = 96 + 16 + 16 * count + size
    end += -end % 8
    return data[:96], data[end:]


class Rebuild(unittest.TestCase):
    """The rebuilder's clone, with the release published where
    docs/releasing.md has it, holds its rebuild to the release."""

    def setUp(self):
        self.published = release["publish"] / VERSION

    def rebuilt(self, *patterns):
        """The rebuilder's packages, once the documented command passed."""
        release["rebuilt"].result()
        packages = release["rebuilders"] / "build/packages"
        return [path for pattern in patterns for path in sorted(packages.glob(pattern))]

    def test_a_rebuild_without_keys_is_the_release_but_for_the_rpms_signature(self):
        rebuilt = self.rebuilt("*.tar.gz", "*.deb", "*.rpm")
        self.assertEqual(len(rebuilt), 3)
        for package in rebuilt:
            with self.subTest(package.name):
                published = self.published / package.name
                if package.suffix == ".rpm":
                    self.assertNotEqual(package.read_bytes(), published.read_bytes())
                    self.assertEqual(rpm_parts(package), rpm_parts(published))
                else:
                    self.assert_same(package)

    def test_the_published_signatures_reproduce_the_signed_zip_and_msi(self):
        rebuilt = self.rebuilt("*.zip", "*.msi")
        self.assertEqual(len(rebuilt), 2)
        for package in rebuilt:
            with self.subTest(package.name):
                self.assert_same(package)

    def test_the_documented_comparison_names_only_a_file_that_is_not_the_releases(self):
        rebuilt = self.rebuilt("*")
        result = run("sh", "-c", documented_comparison(), cwd=release["rebuilders"],
                     env=ENVIRONMENT)
        self.assertEqual(result.stdout.decode(), "")
        # A rebuilt .deb with a byte changed, beside the others as rebuilt.
        folder = Path(tempfile.mkdtemp(dir=scratch))
        (folder / "build/packages").mkdir(parents=True)
        (folder / "build/publish").symlink_to(release["publish"])
        for path in rebuilt:
            if path.is_file():
                shutil.copy(path, folder / "build/packages")
        changed = next(path for path in (folder / "build/packages").glob("*.deb"))
        data = bytearray(changed.read_bytes())
        data[-1] ^= 1
        changed.write_bytes(data)
        result = run("sh", "-c", documented_comparison(), cwd=folder, env=ENVIRONMENT)
        self.assertEqual(result.stdout.decode(), f"not the release's: {changed.name}\n")

    def assert_same(self, package):
        """The rebuilt package, its checksum and its bill of materials are
        the published ones."""
        for name in (package.name, f"{package.name}.sha256", f"{package.name}.cdx.json"):
            self.assertEqual((package.parent / name).read_bytes(),
                             (self.published / name).read_bytes(), name)

    def test_attaching_without_the_authorities_stops_naming_the_setting_to_give(self):
        signatures = str(self.published / "authenticode")
        for name, given, words in (
            ("no chain", {}, r"an authority issued: .* in EIGHT_QUEENS_AUTHENTICODE_CHAIN$"),
            ("another authority", {"EIGHT_QUEENS_AUTHENTICODE_CHAIN": str(
                release["other"].certificate)},
             r"does not verify against .*: EIGHT_QUEENS_AUTHENTICODE_CHAIN must hold the root"),
        ):
            with self.subTest(name):
                refused(release["builds"]["windows-i686"], ["zip"],
                        dict(given, EIGHT_QUEENS_AUTHENTICODE_SIGNATURES=signatures), words)


def newer_release(name, env, version=NEWER):
    """The packages of a newer release: the native ones as version, with
    their sources."""
    folder = scratch / f"{name}-packages-{version}"
    if not folder.exists():
        packed(release["builds"]["package"], ["deb", "rpm", "tar.gz"], folder, env,
               epoch=DATES[version], CPACK_PACKAGE_VERSION=version)
        add_sources(folder, version, DATES[version])
    return folder


def fresh_copy(published, name):
    """A copy of a published release, to tamper with."""
    copy = scratch / name
    if copy.exists():
        shutil.rmtree(copy)
    shutil.copytree(published, copy, symlinks=True)
    return copy


def clean_environment(**settings):
    """What a root shell has: no TMPDIR of the caller's, which would break
    update-ca-certificates in the root, nor the keys."""
    return dict({"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                 "HOME": "/root", "LC_ALL": "C"}, **settings)


class Apt(unittest.TestCase):
    """apt in a clean Debian root that trusts the throwaway authority,
    set up with the README's steps as typed, reading the project's
    repository alone over HTTPS."""

    @classmethod
    def setUpClass(cls):
        cls.root = scratch / "debian-root"
        sources = [path for path in Path("/etc/apt").glob("sources.list.d/*.sources")]
        sources += [p for p in [Path("/etc/apt/sources.list")] if p.exists() and p.stat().st_size]
        options = [f"--aptopt={path}" for path in sorted(Path("/etc/apt/apt.conf.d").glob("*"))]
        run("mmdebstrap", "--variant=apt", "--quiet", "--include=ca-certificates,curl,gpg",
            *options, "bookworm", cls.root, *sources)
        # The project's repository alone, and none of the settings above.
        for path in [*cls.root.glob("etc/apt/sources.list.d/*"),
                     *cls.root.glob("etc/apt/sources.list"),
                     *cls.root.glob("etc/apt/apt.conf.d/99mmdebstrap")]:
            path.unlink()
        # The machine's own settings: it trusts the authority, and apt
        # answers its questions itself, as a user at the keyboard would.
        shutil.copyfile(release["authority"].certificate,
                        cls.root / "usr/local/share/ca-certificates/eight-queens-test.crt")
        run("chroot", cls.root, "update-ca-certificates", env=clean_environment())
        (cls.root / "etc/apt/apt.conf.d/90assume-yes").write_text('APT::Get::Assume-Yes "true";\n')

    def shell(self, line, check=True):
        return run("chroot", self.root, "sh", "-c", line, check=check,
                   env=clean_environment(DEBIAN_FRONTEND="noninteractive"))

    def installed(self):
        result = self.shell("dpkg-query -W -f '${Version}' eight-queens", check=False)
        return result.stdout.decode() or None

    def test_the_readmes_steps_install_upgrade_and_refuse_what_is_not_the_release(self):
        server, keys, other = release["server"], release["keys"], release["other"]
        served = scratch / "served-apt"
        publish(release["signed"], served, keys.signing())
        server.folder = served
        steps = readme_steps("Debian, Ubuntu, Raspberry Pi OS (with `curl` and `gpg` installed)")
        for line in steps:
            result = self.shell(line.replace("sudo ", ""))  # root already
            if line.startswith("gpg --show-keys"):  # in groups of four
                self.assertIn(keys.fingerprint, said(result).replace(" ", ""))
        self.assertEqual(self.installed(), VERSION)
        self.assertEqual(self.shell("eight-queens </dev/null").stdout, PRINTOUT)

        newer = scratch / "publish-newer"
        publish(newer_release("newer", keys.signing()), newer, keys.signing())
        for name, tamper, words in (
            ("a byte changed in InRelease", self.changed_in_release,
             r"BADSIG|signatures were invalid"),
            ("signed by another key", self.signed_by(other), r"NO_PUBKEY"),
            ("its Packages altered", self.altered_packages, r"Hash Sum mismatch|unexpected size"),
            ("no longer signed", self.unsigned, r"is no longer signed"),
        ):
            with self.subTest(name):
                server.folder = fresh_copy(newer, "tampered-apt")
                tamper(server.folder / "debian")
                update = self.shell("apt update", check=False)
                self.shell("apt upgrade", check=False)
                self.assertEqual(self.installed(), VERSION, "apt took the tampered release")
                self.assertRegex(said(update), words)
        with self.subTest("a swapped package"):
            server.folder = fresh_copy(newer, "tampered-apt")
            self.shell("apt update")
            pool = next((server.folder / "debian/pool").rglob(f"*_{NEWER}_amd64.deb"))
            pool.write_bytes(next(release["signed"].glob("*_arm64.deb")).read_bytes())
            upgrade = self.shell("apt upgrade", check=False)
            self.assertEqual(self.installed(), VERSION, "apt installed a swapped package")
            self.assertRegex(said(upgrade), r"Hash Sum mismatch|size mismatch|unexpected size")

        # The newer release, published in one step over the one served.
        server.folder = served
        publish(newer_release("newer", keys.signing()), served, keys.signing())
        self.shell("apt update && apt upgrade")
        self.assertEqual(self.installed(), NEWER)
        # Every version stays: a newer one, then a fix of an older series,
        # which apt upgrade passes over for the newest, and which apt
        # installs when asked for it, as it does the first.
        for version in AFTER:
            publish(newer_release("newer", keys.signing(), version), served, keys.signing())
        self.shell("apt update && apt upgrade")
        self.assertEqual(self.installed(), "1.1.0")
        for version in ("1.0.2", VERSION):
            self.shell(f"apt install --allow-downgrades eight-queens={version}")
            self.assertEqual(self.installed(), version)
            self.assertEqual(self.shell("eight-queens </dev/null").stdout, PRINTOUT)
        # Held, it stays where it went back to.
        self.shell("apt-mark hold eight-queens && apt upgrade")
        self.assertEqual(self.installed(), VERSION)
        self.shell("apt purge --allow-change-held-packages eight-queens")
        self.assertIsNone(self.installed())
        self.assertFalse((self.root / "usr/bin/eight-queens").exists())

    @staticmethod
    def changed_in_release(repository):
        signed = repository / "dists/stable/InRelease"
        signed.write_text(signed.read_text().replace("Label: eight-queens", "Label: eight-queenz"))

    @staticmethod
    def signed_by(keys):
        def sign(repository):
            suite = repository / "dists/stable"
            keys.sign(suite / "Release", suite / "InRelease", clear=True)
            keys.sign(suite / "Release", suite / "Release.gpg")
        return sign

    @staticmethod
    def altered_packages(repository):
        """Packages altered, where apt reads it by its name and by its hash."""
        packages = repository / "dists/stable/main/binary-amd64/Packages"
        by_hash = packages.parent / "by-hash/SHA256" / hashlib.sha256(
            packages.read_bytes()).hexdigest()
        altered = packages.read_text().replace(f"Version: {NEWER}", "Version: 9.9.9")
        for path in (packages, by_hash):
            path.write_text(altered)
        for compressed in packages.parent.glob("Packages.*"):
            (packages.parent / "by-hash/SHA256" / hashlib.sha256(
                compressed.read_bytes()).hexdigest()).unlink()
            compressed.unlink()

    @staticmethod
    def unsigned(repository):
        for name in ("InRelease", "Release.gpg"):
            (repository / "dists/stable" / name).unlink()


class Dnf(unittest.TestCase):
    """dnf in an installroot, from the project's repository over HTTPS with
    the README's file as the release serves it, the machine trusting the
    throwaway authority."""

    def dnf(self, root, *command, check=True):
        return run("dnf", "-y", "-q", f"--installroot={root}",
                   f"--setopt=reposdir={self.repos}",
                   f"--setopt=cachedir={root.parent / (root.name + '-cache')}",
                   f"--setopt=sslcacert={release['authority'].certificate}",
                   "--releasever=12", *command, check=check)

    def installed(self, root):
        result = run("rpm", f"--root={root}", "-q", "--queryformat", "%{VERSION}", "eight-queens",
                     check=False)
        return result.stdout.decode() if result.returncode == 0 else None

    def test_the_readmes_steps_install_upgrade_and_refuse_what_is_not_the_release(self):
        server, keys, other = release["server"], release["keys"], release["other"]
        served = scratch / "served-dnf"
        publish(release["signed"], served, keys.signing())
        server.folder = served
        root = scratch / "dnf-root"
        root.mkdir()
        self.repos = scratch / "dnf-repos"
        self.repos.mkdir()
        fetch, install = readme_steps("Fedora, RHEL and other dnf systems")
        self.assertEqual(install, "sudo dnf install eight-queens")
        fetch = fetch.replace("sudo ", "").replace("/etc/yum.repos.d", str(self.repos))
        run("sh", "-c", f"{fetch} --cacert {release['authority'].certificate}")
        self.dnf(root, "install", "eight-queens")
        self.assertEqual(self.installed(root), VERSION)
        program = run(root / "usr/bin/eight-queens", stdin=subprocess.DEVNULL)
        self.assertEqual(program.stdout, PRINTOUT)

        newer = scratch / "publish-newer-rpm"
        publish(newer_release("newer", keys.signing()), newer, keys.signing())
        for name, tamper, words in (
            ("a byte changed in repomd.xml", self.altered_metadata,
             r"repomd.xml GPG signature verification error"),
            ("its metadata signed by another key", self.metadata_signed_by(other),
             r"repomd.xml GPG signature verification error"),
            ("its package signed by another key", self.package_signed_by(other, keys),
             r"GPG check FAILED"),
        ):
            with self.subTest(name):
                server.folder = fresh_copy(newer, "tampered-dnf")
                tamper(server.folder / "rpm/x86_64")
                upgrade = self.dnf(root, "upgrade", "--refresh", "eight-queens", check=False)
                self.assertEqual(self.installed(root), VERSION, "dnf took the tampered release")
                self.assertNotEqual(upgrade.returncode, 0, said(upgrade))
                self.assertRegex(said(upgrade), words)

        server.folder = served
        publish(newer_release("newer", keys.signing()), served, keys.signing())
        self.dnf(root, "upgrade", "--refresh")
        self.assertEqual(self.installed(root), NEWER)
        for version in AFTER:
            publish(newer_release("newer", keys.signing(), version), served, keys.signing())
        self.dnf(root, "upgrade", "--refresh")
        self.assertEqual(self.installed(root), "1.1.0")
        # dnf downgrade takes the version before, by version order; an
        # install of a version, that one.
        self.dnf(root, "downgrade", "eight-queens")
        self.assertEqual(self.installed(root), "1.0.2")
        self.dnf(root, "install", f"eight-queens-{VERSION}")
        self.assertEqual(self.installed(root), VERSION)
        self.dnf(root, "remove", "eight-queens")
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
            resign(package, other)
            (repository / "repodata").unlink()  # a link into the current generation
            os.utime(package, (DATES[NEWER], DATES[NEWER]))
            run("createrepo_c", "--quiet", "--no-database", f"--revision={DATES[NEWER]}",
                "--set-timestamp-to-revision", repository)
            keys.sign(repository / "repodata/repomd.xml", repository / "repodata/repomd.xml.asc")
        return sign


def described(package):
    """The checksum and bill of materials of an artifact changed by hand,
    describing it as it now is."""
    digest = hashlib.sha256(package.read_bytes()).hexdigest()
    package.with_name(f"{package.name}.sha256").write_text(f"{digest}  {package.name}\n")
    bom = package.with_name(f"{package.name}.cdx.json")
    data = json.loads(bom.read_text())
    for entry in data["metadata"]["component"]["hashes"]:  # SHA-256 and SHA-512
        entry["content"] = hashlib.new(entry["alg"].replace("-", "").lower(),
                                       package.read_bytes()).hexdigest()
    bom.write_text(json.dumps(data))


def resign(package, keys):
    """Signs an .rpm again, with keys in place of whatever signed it."""
    for step in ("--delsign", "--addsign"):
        run("rpmsign", "--define", f"_gpg_name {keys.fingerprint}", "--define",
            "__gpg /usr/bin/gpg", "--define", f"_gpg_sign_cmd_extra_args --batch --pinentry-mode "
            f"loopback --passphrase-file %{{shescape:{keys.passphrase}}}", step, package,
            env=keys.env)


class Serving(unittest.TestCase):
    """While a server serves OUT, each request is answered by the old
    release or the new one, whole, and a publish that fails changes none."""

    def test_every_request_is_answered_as_before_while_publishes_fail_and_as_after_one_that_works(self):
        server, keys = release["server"], release["keys"]
        served = scratch / "served-while-publishing"
        publish(release["signed"], served, keys.signing())
        server.folder = served
        names = ("debian/dists/stable/InRelease", "rpm/x86_64/repodata/repomd.xml",
                 f"{VERSION}/SHA256SUMS", "index.html")
        before = {name: (served / name).read_bytes() for name in names}

        foreign = scratch / "signed-by-another-key"
        shutil.copytree(release["signed"], foreign)
        resigned = next(foreign.glob("*.x86_64.rpm"))
        resign(resigned, release["other"])
        described(resigned)
        failing = (
            (foreign, rf"^publish-release: eight-queens-{VERSION}-1\.x86_64\.rpm is signed by the "
                      rf"key [0-9a-f]{{16}}, not by the release key {keys.fingerprint}$"),
            (release["unsigned"], rf"^publish-release: eight-queens-{VERSION}-1\.\w+\.rpm is not "
                                  rf"signed;"),
        )
        answers, done = [], threading.Event()
        context = ssl.create_default_context(cafile=release["authority"].certificate)

        def ask():
            while not done.is_set():
                for name in names:
                    try:
                        with urllib.request.urlopen(f"{server.url}/{name}", context=context,
                                                    timeout=TIMEOUT) as response:
                            answers.append((name, response.status, response.read()))
                    except OSError as error:
                        answers.append((name, str(error), b""))
        asker = threading.Thread(target=ask)
        asker.start()
        try:
            for packages, words in failing:
                with self.subTest(packages.name):
                    refused = publish(packages, served, keys.signing(), check=False)
                    self.assertEqual(refused.returncode, 1)
                    self.assertRegex(said(refused).strip(), words)
            during_failures = len(answers)
            publish(newer_release("newer", keys.signing()), served, keys.signing())
        finally:
            done.set()
            asker.join(TIMEOUT)
        after = {name: (served / name).read_bytes() for name in names}
        self.assertNotEqual(before, after)
        self.assertGreater(during_failures, 20)
        for index, (name, status, body) in enumerate(answers):
            expected = [before[name]] if index < during_failures else [before[name], after[name]]
            if status != 200 or body not in expected:
                self.fail(f"request {index} for {name}: {status}, "
                          f"{'a whole release' if body in expected else 'another body'}")
        self.assertEqual([path.name for path in served.parent.iterdir()
                          if path.name.startswith(f".{served.name}.")], [], "left beside OUT")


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
