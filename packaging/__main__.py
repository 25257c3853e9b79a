"""eight-queens' packing program: turns the install that cpack staged from a
build into the release artifacts, each with its checksum and its bill of
materials beside it.

    python3 packaging --facts FILE --staged DIR --version X.Y.Z --work DIR
                      --output DIR [--formats=NAME;...]

cpack runs it through its External generator (cmake/cpack-external.cmake),
with the facts that configure wrote (cmake/facts.cmake), the folder it
installed the build into, the version it packs, a scratch folder of its
own, and the folder the artifacts go to. The formats are the build's
(tar.gz, deb and rpm on Linux, zip and msi on Windows, tar.gz for
WebAssembly), or those named. Each format is a module of its own, of the
one shape that formats.py writes down. It prints what it made, and exits 1,
saying why, where it cannot pack.
"""

import argparse
import shutil
import sys
from pathlib import Path

try:
    import debian
except ImportError:
    sys.exit(f"packaging: {sys.executable} has no python3-debian, which reads and writes Debian's "
             f"formats: install python3-debian (Debian, Ubuntu) and pack with /usr/bin/python3, "
             f"or name a Python that has it in EIGHT_QUEENS_PYTHON")

import authenticode  # noqa: E402 (after the check that the modules below need)
import facts
import keys
import notices
import rpm
import runtimes
import sbom
import tree
from formats import FORMATS
from report import Stop, say


def main(arguments=None):
    options = parse(arguments)
    build = facts.read(options.facts, options.version)
    formats = chosen(build, options.formats)
    releaser = keys.read(build.cached_keys)
    # Each format's tools, found before anything is packed: a missing one
    # stops packing, naming what to install.
    packers = {kind.NAME: kind.packers(build) for kind in formats}
    # And the keys, tried before anything is packed: one that cannot sign
    # stops packing in one sentence, naming the setting to give.
    if FORMATS["rpm"] in formats:
        rpm.try_key(releaser)
    if build.windows:
        authenticode.try_keys(releaser)

    stage = options.staged
    linked = runtimes.linked_runtimes(build.link_map, build.build) if build.static else []
    write_notices(stage, build, linked)
    # The Windows program is signed once, before it goes into the .zip and
    # the installer, which then hold the same bytes.
    program_signers = []
    if build.windows:
        program_signers = authenticode.sign(stage / build.program, releaser, build)

    for kind in formats:
        work = tree.folder(options.work / kind.NAME)
        artifact = kind.pack(stage, build, linked, work, packers[kind.NAME])
        signers = kind.sign(artifact, releaser, build)
        used = [*build.build_tools, *interpreter(), *packers[kind.NAME].values(),
                *program_signers, *signers]
        sbom.write(artifact, stage, build, linked, runtimes.unique(used))
        publish(artifact, options.output)
    return 0


def chosen(build, names):
    """The format modules of the formats named, or of all the build packs."""
    for name in names:
        if name not in build.formats:
            raise Stop(f"this build packs {', '.join(build.formats)}, not {name}")
    return [FORMATS[name] for name in names or build.formats]


def write_notices(stage, build, linked):
    """What the artifacts say of the runtimes the program carries, written
    into the stage: the copyright file of a Unix install, the notices of a
    static Windows program, and of the WebAssembly module and its page."""
    if build.wasi:
        tree.write(stage / notices.FILE, notices.wasi_notices(linked, build.terminal_library))
    elif build.windows and build.static:
        tree.write(stage / notices.FILE, notices.windows_notices(linked))
    elif not build.windows:
        tree.write(stage / build.docdir / "copyright", notices.copyright_file(build, linked))


def interpreter():
    """What the packing program runs on, for the bill of materials: the
    Python interpreter and the library it reads and writes Debian's formats
    with."""
    return [sys.executable, debian.__file__]


def publish(artifact, output):
    """Moves the artifact and its bill of materials into the output folder,
    with the artifact's checksum beside them, in sha256sum's form."""
    tree.folder(output)
    tree.write_checksum(artifact)
    for kind in ("cdx.json", "sha256"):
        beside = artifact.with_name(f"{artifact.name}.{kind}")
        shutil.move(beside, output / beside.name)
    shutil.move(artifact, output / artifact.name)
    say(f"{output / artifact.name}: packed")


def parse(arguments):
    parser = argparse.ArgumentParser(prog="packaging", description=__doc__.split("\n\n")[0])
    parser.add_argument("--facts", type=Path, required=True,
                        help="the build's facts, as configure wrote them")
    parser.add_argument("--staged", type=Path, required=True,
                        help="the folder cpack installed the build into")
    parser.add_argument("--version", help="the version to pack, if not the project's")
    parser.add_argument("--work", type=Path, required=True, help="a scratch folder")
    parser.add_argument("--output", type=Path, required=True, help="where the artifacts go")
    parser.add_argument("--formats", default="", type=lambda text: text.split(";") if text else [],
                        help="the formats to pack, separated by ;, instead of the build's")
    options = parser.parse_args(arguments)
    unknown = [name for name in options.formats if name not in FORMATS]
    if unknown:
        parser.error(f"no such format: {', '.join(unknown)} (there are {', '.join(FORMATS)})")
    return options


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Stop as stop:
        sys.exit(f"packaging: {stop}")
