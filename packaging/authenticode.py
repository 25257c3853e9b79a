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
    them, else one made with the releaser's certificate (SHA-256), dated the
    archive time, so that the same bytes sign to the same signature, and
    countersigned by the time-stamping authority where one is given; without
    either, says it is unsigned. Returns the paths of the tools it signed
    with."""
    file = Path(file)
    if not keys.signatures and not keys.certificate:
        say(f"{file.name} is not signed: no EIGHT_QUEENS_AUTHENTICODE_CERT is given")
        return []
    osslsigncode = tools.find("osslsigncode", "osslsigncode", f"Signing {file.name}")
    signed = file.with_name(file.name + ".signed")
    used = [osslsigncode]
    if keys.signatures:
        # The signature carries its certificates, with which osslsigncode
        # checks it once it is attached.
        signature = Path(keys.signatures) / f"{file.name}.sig"
        if not signature.exists():
            raise Stop(f"EIGHT_QUEENS_AUTHENTICODE_SIGNATURES has no {signature.name}")
        openssl = tools.find("openssl", "openssl", f"Attaching the signature of {file.name}")
        certificates = file.with_name(file.name + ".certificates")
        tools.run(openssl, "pkcs7", "-inform", "DER", "-in", signature, "-print_certs",
                  "-out", certificates)
        tools.run(osslsigncode, "attach-signature", "-sigin", signature, "-CAfile", certificates,
                  "-in", file, "-out", signed)
        certificates.unlink()
        used.append(openssl)
    else:
        # A countersignature by a time-stamping authority dates the signature
        # by the authority's clock, so the same bytes no longer sign to the
        # same signature: the program is signed once, and a rebuild attaches
        # the published signatures.
        timestamp = ["-ts", keys.timestamp_url] if keys.timestamp_url else []
        tools.run(osslsigncode, "sign", "-certs", keys.certificate, "-key", keys.private_key,
                  "-h", "sha256", "-time", build.archive_time, *timestamp, "-in", file,
                  "-out", signed)
    # Written over the file, which keeps its mode: osslsigncode gives its
    # output the packer's umask.
    shutil.copyfile(signed, file)
    signed.unlink()
    return used
