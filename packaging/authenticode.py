"""The Authenticode signature of the Windows program and installer, made or
attached with osslsigncode: the program is signed once, before it goes into
the .zip and the installer, so that both hold the same signed bytes; the
installer once it is built (msi.py)."""

from __future__ import annotations

import shutil
from pathlib import Path

import tools
from keys import file_named
from report import Stop, say

CERT, KEY = "EIGHT_QUEENS_AUTHENTICODE_CERT", "EIGHT_QUEENS_AUTHENTICODE_KEY"
PASSPHRASE_FILE = "EIGHT_QUEENS_AUTHENTICODE_PASSPHRASE_FILE"
CHAIN = "EIGHT_QUEENS_AUTHENTICODE_CHAIN"
WHY = "Signing the Windows program and installer"


def try_keys(keys):
    """Checks the releaser's Authenticode settings before anything is
    packed, so that a key that cannot sign stops packing in one sentence,
    naming the setting to give: the certificate and its private key given
    together, each a file, the key readable (with its passphrase, where it
    is encrypted) and the certificate's."""
    if keys.signatures:
        if keys.chain:
            file_named(CHAIN, keys.chain)
        return
    if keys.certificate and not keys.private_key:
        raise Stop(f"{CERT} is given without {KEY}, its private key")
    if keys.private_key and not keys.certificate:
        raise Stop(f"{KEY} is given without {CERT}, its certificate")
    if keys.timestamp_url and not keys.certificate:
        raise Stop(f"EIGHT_QUEENS_AUTHENTICODE_TIMESTAMP_URL is given without {CERT}, whose "
                   f"signatures it would countersign")
    if not keys.certificate:
        return
    tools.find("osslsigncode", "osslsigncode", WHY)
    openssl = tools.find("openssl", "openssl", WHY)
    certificate, private_key = file_named(CERT, keys.certificate), file_named(KEY, keys.private_key)
    passphrase = keys.private_key_passphrase_file
    if passphrase:
        file_named(PASSPHRASE_FILE, passphrase)
    encrypted = b"ENCRYPTED" in Path(private_key).read_bytes()

    def unreadable(result):
        if encrypted and not passphrase:
            return (f"the Authenticode key {private_key} is encrypted: name a file that holds "
                    f"its passphrase in {PASSPHRASE_FILE}")
        if encrypted:
            return (f"{PASSPHRASE_FILE} names {passphrase}, which does not hold the passphrase "
                    f"of the Authenticode key {private_key}")
        return f"{KEY} names {private_key}, in which openssl finds no private key"

    # Given a passphrase on the command line, openssl asks for none.
    public = tools.run(openssl, "pkey", "-in", private_key, "-passin",
                       f"file:{passphrase}" if passphrase else "pass:", "-pubout",
                       explain=unreadable)
    certified = tools.run(openssl, "x509", "-in", certificate, "-noout", "-pubkey",
                          explain=lambda result: f"{CERT} names {certificate}, in which openssl "
                                                 f"finds no certificate")
    if public != certified:
        raise Stop(f"the Authenticode key {private_key} is not the private key of the "
                   f"certificate {certificate}: give the pair in {CERT} and {KEY}")


def sign(file, keys, build):
    """Gives the program or installer file its Authenticode signature in
    place, keeping its mode: the published one, where keys name a folder of
    them, else one made with the releaser's certificate; without either,
    says it is unsigned. Returns the paths of the tools it signed with."""
    file = Path(file)
    if not keys.signatures and not keys.certificate:
        say(f"{file.name} is not signed: no {CERT} is given")
        return []
    osslsigncode = tools.find("osslsigncode", "osslsigncode", f"Signing {file.name}")
    signed = file.with_name(file.name + ".signed")
    if keys.signatures:
        used = [osslsigncode, *attach(file, signed, keys, osslsigncode)]
    else:
        used = [osslsigncode]
        make(file, signed, keys, build.archive_time, osslsigncode)
    # Written over the file, which keeps its mode: osslsigncode gives its
    # output the packer's umask.
    shutil.copyfile(signed, file)
    signed.unlink()
    return used


def attach(file, signed, keys, osslsigncode):
    """Writes signed, file with its published signature from the folder
    keys.signatures attached, which osslsigncode checks once it is attached:
    against the authorities of keys.chain, where given, the timestamp's
    too; else against the signature's own certificates, which is enough for
    a certificate that signed itself. Returns the paths of the other tools
    it used."""
    signature = Path(keys.signatures) / f"{file.name}.sig"
    if not signature.exists():
        raise Stop(f"EIGHT_QUEENS_AUTHENTICODE_SIGNATURES has no {signature.name}")
    used = []
    if keys.chain:
        trusted = ["-CAfile", keys.chain, "-TSA-CAfile", keys.chain]
    else:
        openssl = tools.find("openssl", "openssl", f"Attaching the signature of {file.name}")
        certificates = file.with_name(file.name + ".certificates")
        tools.run(openssl, "pkcs7", "-inform", "DER", "-in", signature, "-print_certs",
                  "-out", certificates)
        trusted = ["-CAfile", certificates]
        used.append(openssl)
    command = [osslsigncode, "attach-signature", "-sigin", signature, *trusted, "-in", file,
               "-out", signed]
    result = tools.call(*command, text=True)
    said = result.stdout + result.stderr
    if result.returncode != 0 and "unable to get local issuer certificate" in said:
        if keys.chain:
            raise Stop(f"the published signature of {file.name} does not verify against "
                       f"{keys.chain}: {CHAIN} must hold the root of the authority that issued "
                       f"its certificate")
        raise Stop(f"the published signature of {file.name} is by a certificate that an "
                   f"authority issued: name a PEM file of that authority's root, and the "
                   f"time-stamping authority's, in {CHAIN}")
    if result.returncode != 0 and "MISMATCH" in said:
        raise Stop(f"the published signature of {file.name} does not sign this {file.name}, "
                   f"which differs from the release's: pack the release's commit, at its "
                   f"archive time, with the osslsigncode it was signed with")
    if result.returncode != 0:
        raise Stop(tools.failure(command, result))
    # Checked at the current time where its timestamp does not verify, it
    # would stop verifying once the certificate has expired.
    if keys.chain and "Timestamp Server Signature verification: failed" in said:
        raise Stop(f"the timestamp of the published signature of {file.name} does not verify "
                   f"against {keys.chain}: {CHAIN} must hold the root of the time-stamping "
                   f"authority too")
    if not keys.chain:
        certificates.unlink()
    return used


def make(file, signed, keys, time, osslsigncode):
    """Writes signed, file signed with the releaser's certificate (SHA-256)
    and dated time, so that the same bytes sign to the same signature, and
    countersigned by the time-stamping authority where one is given. A
    countersignature dates the signature by the authority's clock, so the
    same bytes no longer sign to the same signature: the program is signed
    once, and a rebuild attaches the published signatures."""
    timestamp = ["-ts", keys.timestamp_url] if keys.timestamp_url else []
    passphrase = (["-readpass", keys.private_key_passphrase_file]
                  if keys.private_key_passphrase_file else [])
    tools.run(osslsigncode, "sign", "-certs", keys.certificate, "-key", keys.private_key,
              *passphrase, "-h", "sha256", "-time", time, *timestamp, "-in", file, "-out", signed)
