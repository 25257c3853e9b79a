"""The Authenticode signature of the Windows program and installer, made or
attached with osslsigncode: the program is signed once, before it goes into
the .zip and the installer, so that both hold the same signed bytes; the
installer once it is built (msi.py)."""

from __future__ import annotations

import shutil
from pathlib import Path

import tools
from report import Stop, say


def sign(file, keys, build):
    """Gives the program or installer file its Authenticode signature in
    place, keeping its mode: the published one, where keys name a folder of
    them, else one made with the releaser's certificate; without either,
    says it is unsigned. Returns the paths of the tools it signed with."""
    file = Path(file)
    if not keys.signatures and not keys.certificate:
        say(f"{file.name} is not signed: no EIGHT_QUEENS_AUTHENTICODE_CERT is given")
        return []
    osslsigncode = tools.find("osslsigncode", "osslsigncode", f"Signing {file.name}")
    signed = file.with_name(file.name + ".signed")
    if keys.signatures:
        used = [osslsigncode, attach(file, signed, Path(keys.signatures), osslsigncode)]
    else:
        used = [osslsigncode]
        make(file, signed, keys, build.archive_time, osslsigncode)
    # Written over the file, which keeps its mode: osslsigncode gives its
    # output the packer's umask.
    shutil.copyfile(signed, file)
    signed.unlink()
    return used


def attach(file, signed, signatures, osslsigncode):
    """Writes signed, file with its published signature from the folder
    signatures attached; returns the path of the openssl it read the
    signature's certificates with, with which osslsigncode checks it once it
    is attached."""
    signature = signatures / f"{file.name}.sig"
    if not signature.exists():
        raise Stop(f"EIGHT_QUEENS_AUTHENTICODE_SIGNATURES has no {signature.name}")
    openssl = tools.find("openssl", "openssl", f"Attaching the signature of {file.name}")
    certificates = file.with_name(file.name + ".certificates")
    tools.run(openssl, "pkcs7", "-inform", "DER", "-in", signature, "-print_certs",
              "-out", certificates)
    tools.run(osslsigncode, "attach-signature", "-sigin", signature, "-CAfile", certificates,
              "-in", file, "-out", signed)
    certificates.unlink()
    return openssl


def make(file, signed, keys, time, osslsigncode):
    """Writes signed, file signed with the releaser's certificate (SHA-256)
    and dated time, so that the same bytes sign to the same signature, and
    countersigned by the time-stamping authority where one is given. A
    countersignature dates the signature by the authority's clock, so the
    same bytes no longer sign to the same signature: the program is signed
    once, and a rebuild attaches the published signatures."""
    timestamp = ["-ts", keys.timestamp_url] if keys.timestamp_url else []
    tools.run(osslsigncode, "sign", "-certs", keys.certificate, "-key", keys.private_key,
              "-h", "sha256", "-time", time, *timestamp, "-in", file, "-out", signed)
