"""The checksums and signatures of a release: each version's SHA256SUMS and
its detached signature, the source archive's signature, the repositories'
signed indices, the release key as users fetch it, and the check that each
.rpm is signed by that key.

The key is the releaser's OpenPGP key, named by EIGHT_QUEENS_SIGNING_KEY
(its id or fingerprint) in the caller's GNUPGHOME. gpg asks gpg-agent for
its passphrase, where it has one: from the agent's cache, or, with
EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE naming a file that holds it, from that
file (gpg's loopback pinentry), since a publish has no terminal to ask at.
Before anything is written, the key signs a word, so that a key that is
missing or cannot sign stops the publish in one line."""

from __future__ import annotations

import os
import re
import tempfile
from pathlib import Path

import tools
from folder import write
from keys import openpgp_failure, try_openpgp
from report import Stop
from tree import sha256

KEYRING = "eight-queens-archive-keyring"


class Signer:
    """The releaser's key, through gpg, or none."""

    def __init__(self, key, passphrase_file=""):
        self.key = key
        self.fingerprints = []  # the key's own, then its subkeys'
        if key:
            self.gpg, self.options, self.fingerprints = try_openpgp(key, passphrase_file,
                                                                    "Signing the release")

    def explain(self, result):
        return openpgp_failure(self.key, result)

    @property
    def fingerprint(self):
        return self.fingerprints[0] if self.fingerprints else ""

    def sign(self, file, output, clear=False):
        """Writes output, a signature of file: detached and armored, or, for
        apt's InRelease, the file signed in clear."""
        if not self.key:
            return
        mode = ["--clearsign"] if clear else ["--armor", "--detach-sign"]
        tools.run(self.gpg, *self.options, "--local-user", self.key, *mode, "--output", output,
                  file, explain=self.explain)

    def public_key(self, armored=False):
        return tools.run(self.gpg, "--batch", *(["--armor"] if armored else []), "--export",
                         self.key)

    def write_keyring(self, folder):
        """The release key, as users fetch it: binary for apt's Signed-By, and
        armored for rpm --import and dnf."""
        if self.key:
            write(folder / f"{KEYRING}.pgp", self.public_key())
            write(folder / f"{KEYRING}.asc", self.public_key(armored=True))

    def check_rpms(self, rpms):
        """Refuses each .rpm that is unsigned, signed by another key, or
        whose signature by the key does not check out."""
        if not self.key or not rpms:
            return
        rpm = tools.find("rpm", "rpm", "Checking the .rpm's signatures")
        ids = {fingerprint[-16:].lower() for fingerprint in self.fingerprints}
        with tempfile.TemporaryDirectory() as database:
            key = Path(database) / "key.asc"
            key.write_bytes(self.public_key(armored=True))
            tools.run(rpm, "--dbpath", database, "--import", key)
            for package in rpms:
                signature = tools.run(rpm, "--dbpath", database, "-qp", "--queryformat",
                                      "%{RSAHEADER:pgpsig} %{DSAHEADER:pgpsig}", package).decode()
                signers = set(re.findall(r"Key ID ([0-9a-f]{16})", signature))
                if not signers:
                    raise Stop(f"{package.name} is not signed; every .rpm of a signed release is "
                               f"signed by the release key {self.fingerprint}: pack it with "
                               f"EIGHT_QUEENS_SIGNING_KEY")
                if not signers & ids:
                    raise Stop(f"{package.name} is signed by the key "
                               f"{', '.join(sorted(signers))}, not by the release key "
                               f"{self.fingerprint}")
                checked = tools.call(rpm, "--dbpath", database, "-K", package, text=True)
                if checked.returncode != 0 or "signatures OK" not in checked.stdout:
                    raise Stop(f"{package.name}'s signature by the release key does not check out: "
                               f"{checked.stdout.strip()}")


def write_sums(folder, signer, mtime):
    """SHA256SUMS over every file below folder, by its path below it, but
    the signatures, which check themselves and differ each time they are
    made, and SHA256SUMS.asc, its signature."""
    files = sorted(path for path in folder.rglob("*") if path.is_file() and path.suffix != ".asc")
    sums = write(folder / "SHA256SUMS", "".join(
        f"{sha256(path)}  {path.relative_to(folder).as_posix()}\n" for path in files).encode(),
        mtime)
    signer.sign(sums, folder / "SHA256SUMS.asc")
    if signer.key:
        os.utime(folder / "SHA256SUMS.asc", (mtime, mtime))
