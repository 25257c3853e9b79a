"""The releaser's keys, which sign the artifacts as they are packed, given
when packing and never kept in the repository or the build:

- EIGHT_QUEENS_SIGNING_KEY: an OpenPGP key (its id or fingerprint, in the
  caller's GNUPGHOME), with which rpm.py signs each .rpm;
- EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE: a file that holds that key's
  passphrase, which gpg then reads through its loopback pinentry; without
  it, gpg asks gpg-agent, which answers from its cache;
- EIGHT_QUEENS_AUTHENTICODE_CERT and EIGHT_QUEENS_AUTHENTICODE_KEY: a
  certificate and its private key, PEM files, with which authenticode.py
  signs the Windows program and installer;
- EIGHT_QUEENS_AUTHENTICODE_PASSPHRASE_FILE: a file that holds the
  passphrase of that private key, where it is encrypted;
- EIGHT_QUEENS_AUTHENTICODE_TIMESTAMP_URL: an RFC 3161 time-stamping
  authority, which countersigns those signatures as they are made, so that
  they still verify once the certificate has expired;
- EIGHT_QUEENS_AUTHENTICODE_SIGNATURES: instead of a key, a folder of the
  signatures a release published, which are attached as they are, so that a
  rebuild reproduces the signed .zip and .msi;
- EIGHT_QUEENS_AUTHENTICODE_CHAIN: a PEM file of the authorities that
  issued the certificate of those signatures and their timestamps, against
  which osslsigncode checks them as it attaches them.

Each is read from the environment, else from the build's cache variable of
the same name: one set empty in the environment is not given, whatever the
cache holds. Without them nothing is signed, and the artifacts are those of
an unsigned release.
"""

from __future__ import annotations

import os
import re
from dataclasses import dataclass

import tools
from report import Stop

SETTINGS = ("EIGHT_QUEENS_SIGNING_KEY", "EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE",
            "EIGHT_QUEENS_AUTHENTICODE_CERT", "EIGHT_QUEENS_AUTHENTICODE_KEY",
            "EIGHT_QUEENS_AUTHENTICODE_PASSPHRASE_FILE", "EIGHT_QUEENS_AUTHENTICODE_TIMESTAMP_URL",
            "EIGHT_QUEENS_AUTHENTICODE_SIGNATURES", "EIGHT_QUEENS_AUTHENTICODE_CHAIN")


@dataclass(frozen=True)
class Keys:  # in the order of SETTINGS; "" where not given
    openpgp: str  # the key that signs the .rpm
    openpgp_passphrase_file: str  # the file that holds its passphrase
    certificate: str  # the Authenticode certificate
    private_key: str  # its private key
    private_key_passphrase_file: str  # the file that holds that key's passphrase
    timestamp_url: str  # the time-stamping authority's address
    signatures: str  # the folder of published Authenticode signatures
    chain: str  # the authorities that issued the published signatures' certificates


def read(cached):
    """The keys the releaser gave, from the environment or the build's cache
    (cached, by setting)."""
    return Keys(*(os.environ.get(name, cached.get(name, "")) for name in SETTINGS))


# What each setting that makes a signature signs, by the formats that carry
# it: the OpenPGP key the .rpm, the Authenticode certificate (or the
# published signatures) the Windows program in the .zip and the .msi.
SIGNS = {"EIGHT_QUEENS_SIGNING_KEY": {"rpm"}, "EIGHT_QUEENS_AUTHENTICODE_CERT": {"zip", "msi"},
         "EIGHT_QUEENS_AUTHENTICODE_SIGNATURES": {"zip", "msi"}}


def signing(cached, formats):
    """The settings in a build's cache (cached, by setting) that sign what
    it packs in the formats."""
    return [name for name, signed in SIGNS.items() if cached.get(name) and signed & set(formats)]


def unset():
    """The environment that gives none of the settings, whatever a build's
    cache holds: what a packing that must not sign sets."""
    return {name: "" for name in SETTINGS}


def file_named(setting, path):
    """Stops where the setting names no file."""
    if not os.path.isfile(path):
        raise Stop(f"{setting} names {path}, which is no file")
    return path


def openpgp_options(passphrase_file):
    """gpg's options for signing without a terminal: the key's passphrase
    from the file, where one is named, through the loopback pinentry;
    without one, gpg asks gpg-agent, which answers from its cache."""
    if not passphrase_file:
        return ["--batch"]
    file_named("EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE", passphrase_file)
    return ["--batch", "--pinentry-mode", "loopback", "--passphrase-file", passphrase_file]


def try_openpgp(key, passphrase_file, why):
    """Signs a word with the OpenPGP key, so that a key that is missing or
    cannot sign stops in one sentence before anything is made; returns
    gpg's path, its options and the fingerprints of the key and its
    subkeys."""
    gpg = tools.find("gpg", "gpg", why)
    options = openpgp_options(passphrase_file)
    listing = tools.call(gpg, "--batch", "--with-colons", "--fingerprint", "--list-secret-keys",
                         key, text=True)
    fingerprints = re.findall(r"(?m)^fpr:+([0-9A-F]{40,64}):", listing.stdout)
    if listing.returncode != 0 or not fingerprints:
        home = os.environ.get("GNUPGHOME", "~/.gnupg")
        raise Stop(f"gpg has no secret key {key} in {home} (GNUPGHOME), which "
                   f"EIGHT_QUEENS_SIGNING_KEY names")
    # Onto standard output, which is thrown away: a gpg that fails to sign
    # removes the file it was to write, and as root that would be /dev/null.
    tools.run(gpg, *options, "--local-user", key, "--detach-sign", "--output", "-",
              input=b"eight-queens", explain=lambda result: openpgp_failure(key, result))
    return gpg, options, fingerprints


def openpgp_failure(key, result):
    """What gpg's failure to sign with the key says, in one sentence."""
    said = tools.text(result.stderr)
    if re.search(r"Inappropriate ioctl|No pinentry|cannot open '/dev/tty'|"
                 r"No passphrase given|Operation cancelled", said):
        return (f"gpg cannot ask for the passphrase of {key} without a terminal: put it in "
                f"gpg-agent's cache first (sign something with the key in a terminal), or name "
                f"a file that holds it in EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE")
    if "Bad passphrase" in said:
        return (f"gpg was given a wrong passphrase for {key}: EIGHT_QUEENS_SIGNING_PASSPHRASE_FILE "
                f"must hold the key's passphrase")
    if re.search(r"expired|revoked", said):
        return f"the key {key} cannot sign: it has expired or is revoked"
    lines = said.strip().splitlines()
    lines = [line for line in lines if line.startswith("gpg:")] or lines
    return f"gpg could not sign with {key}: {lines[-1] if lines else 'no reason given'}"
