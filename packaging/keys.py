"""The releaser's keys, which sign the artifacts as they are packed, given
when packing and never kept in the repository or the build:

- EIGHT_QUEENS_SIGNING_KEY: an OpenPGP key (its id or fingerprint, in the
  caller's GNUPGHOME), with which rpm.py signs each .rpm;
- EIGHT_QUEENS_AUTHENTICODE_CERT and EIGHT_QUEENS_AUTHENTICODE_KEY: a
  certificate and its private key, PEM files, with which authenticode.py
  signs the Windows program and installer;
- EIGHT_QUEENS_AUTHENTICODE_TIMESTAMP_URL: an RFC 3161 time-stamping
  authority, which countersigns those signatures as they are made, so that
  they still verify once the certificate has expired;
- EIGHT_QUEENS_AUTHENTICODE_SIGNATURES: instead of a key, a folder of the
  signatures a release published, which are attached as they are, so that a
  rebuild reproduces the signed .zip and .msi.

Each is read from the environment, else from the build's cache variable of
the same name. Without them nothing is signed, and the artifacts are those
of an unsigned release.
"""

from __future__ import annotations

import os
from dataclasses import dataclass

from report import Stop


@dataclass(frozen=True)
class Keys:
    openpgp: str  # the key that signs the .rpm, or ""
    certificate: str  # the Authenticode certificate, or ""
    private_key: str  # its private key, or ""
    timestamp_url: str  # the time-stamping authority's address, or ""
    signatures: str  # the folder of published Authenticode signatures, or ""


def read(cached):
    """The keys the releaser gave, from the environment or the build's cache
    (cached, by setting); stops where half of a key pair is given."""
    def setting(name):
        return os.environ.get(f"EIGHT_QUEENS_{name.upper()}", cached.get(name, ""))

    keys = Keys(setting("signing_key"), setting("authenticode_cert"),
                setting("authenticode_key"), setting("authenticode_timestamp_url"),
                setting("authenticode_signatures"))
    if keys.certificate and not keys.private_key:
        raise Stop("EIGHT_QUEENS_AUTHENTICODE_CERT is given without "
                   "EIGHT_QUEENS_AUTHENTICODE_KEY, its private key")
    if keys.private_key and not keys.certificate:
        raise Stop("EIGHT_QUEENS_AUTHENTICODE_KEY is given without "
                   "EIGHT_QUEENS_AUTHENTICODE_CERT, its certificate")
    if keys.timestamp_url and not keys.certificate and not keys.signatures:
        raise Stop("EIGHT_QUEENS_AUTHENTICODE_TIMESTAMP_URL is given without "
                   "EIGHT_QUEENS_AUTHENTICODE_CERT, whose signatures it would countersign")
    return keys
