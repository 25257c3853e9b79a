"""A version's folder, OUT/VERSION/, as it is published once and never
changed: every file of the release as the workflows packed it (dated the
archive time), the source archive's signature, the Authenticode signatures
of the Windows program and installer, which a rebuild attaches to
reproduce the .zip and the .msi, the page that runs the program in a
browser, the README and the licence from the source archive, the version's
own release page, and SHA256SUMS over all of it with
its signature."""

from __future__ import annotations

import tarfile
import tempfile
import zipfile
from pathlib import Path

import names
import page
import tools
from folder import copy, make_folders, settle, write
from report import Stop, say
from signatures import write_sums
from tree import sha256

BROWSER_PAGE = "eight-queens.html"
DOCUMENTS = ("README.md", "LICENSE")


def write_version(folder, release, signer, url, key_fingerprint):
    """Writes the version's folder, folder (new, in scratch); returns its
    record for the index."""
    epoch = release.archive_time
    folder.mkdir()
    for name, path in release.files.items():
        make_folders((folder / name).parent, folder)
        copy(path, folder / name, epoch)
    archive = folder / "sources" / names.source_archive(release.version)
    signer.sign(archive, archive.with_name(f"{archive.name}.asc"))
    documents(folder, archive, release.version)
    timestamped = authenticode_signatures(folder, release)
    browser = browser_page(folder, release)
    record = {"archive_time": epoch, "machines": release.machines,
              "packed": {name: sha256(folder / name) for name in release.files},
              "timestamped": timestamped, "browser": bool(browser)}
    if url:
        write(folder / "index.html", page.version_page(folder, release.version, record, url,
                                                       key_fingerprint).encode())
    write_sums(folder, signer, epoch)
    settle(folder, epoch)
    # Every file but the signatures, which differ each time they are made:
    # the same files publish to the same index.
    record["files"] = {path.relative_to(folder).as_posix(): sha256(path)
                       for path in sorted(folder.rglob("*"))
                       if path.is_file() and path.suffix != ".asc"}
    return record


def documents(folder, archive, version):
    """The README and the licence, as the source archive holds them, for
    the page to link to."""
    with tarfile.open(archive) as contents:
        for name in DOCUMENTS:
            member = f"{names.source_folder(version)}/{name}"
            try:
                data = contents.extractfile(member).read()
            except KeyError:
                raise Stop(f"sources/{archive.name} holds no {member}") from None
            write(folder / name, data)


def browser_page(folder, release):
    """eight-queens.html, taken out of the WebAssembly archive, or None where
    the release has none."""
    archives = release.paths("tar.gz")
    archives = [path for path in archives if path.name.endswith(f"-{names.BROWSER}.tar.gz")]
    if not archives:
        return None
    wanted = f"{names.browser_folder(release.version)}/{BROWSER_PAGE}"
    with tarfile.open(archives[0]) as archive:
        member = archive.getmember(wanted)
        return write(folder / BROWSER_PAGE, archive.extractfile(member).read())


def authenticode_signatures(folder, release):
    """authenticode/: the signatures of the Windows program and installer,
    where they are signed; returns, for each signed file, whether a
    time-stamping authority countersigned it."""
    windows = release.paths("zip") + release.paths("msi")
    if not windows:
        return {}
    why = "Publishing the Windows files' signatures, which a rebuild attaches,"
    osslsigncode = tools.find("osslsigncode", "osslsigncode", why)
    openssl = tools.find("openssl", "openssl", why)
    signatures = folder / "authenticode"
    timestamped = {}
    with tempfile.TemporaryDirectory() as scratch:
        for path in windows:
            signed = path
            if path.suffix == ".zip":
                with zipfile.ZipFile(path) as contents:
                    program = f"{names.windows_folder(release.version)}/eight-queens.exe"
                    signed = Path(scratch) / "eight-queens.exe"
                    signed.write_bytes(contents.read(program))
            signature = Path(scratch) / f"{signed.name}.sig"
            extracted = tools.call(osslsigncode, "extract-signature", "-in", signed,
                                   "-out", signature)
            if extracted.returncode != 0:
                say(f"{signed.name} is not signed: no Authenticode signature to publish")
                continue
            make_folders(signatures, folder)
            copy(signature, signatures / signature.name, release.archive_time)
            # An RFC 3161 countersignature holds a TSTInfo.
            parsed = tools.run(openssl, "asn1parse", "-inform", "DER", "-in", signature)
            timestamped[path.name] = b":id-smime-ct-TSTInfo" in parsed
    return timestamped


def same_files(release, record):
    """Whether the release's files are, byte for byte, those the version was
    published with."""
    return {name: sha256(path) for name, path in release.files.items()} == record["packed"]
