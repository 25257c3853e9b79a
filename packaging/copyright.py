"""Writes the copyright file of a Unix install, for `cmake --install`:

    python3 -B packaging/copyright.py --facts FILE --output FILE

the project's licence and, for a static program, a stanza for each runtime
its link took in, with its source package, version, licence and notices:
the file that the packing program writes into every Linux artifact, made
the same way (notices.copyright_file), so that the install carries what
the packages do. The build runs it once the program is linked, with the
facts that configure wrote (cmake/EightQueensCPack.cmake); it exits 1,
saying what the build machine lacks, where it cannot name a runtime.
"""

import argparse
import sys
from pathlib import Path

import facts
import runtimes
import tree
from report import Stop

try:
    import notices  # which reads Debian's copyright files with python3-debian
except ImportError:
    sys.exit(f"copyright.py: {sys.executable} has no python3-debian, which reads Debian's "
             f"copyright files: install python3-debian (Debian, Ubuntu)")


def main(arguments=None):
    parser = argparse.ArgumentParser(prog="copyright.py", description=__doc__.split("\n\n")[0])
    parser.add_argument("--facts", type=Path, required=True,
                        help="the build's facts, as configure wrote them")
    parser.add_argument("--output", type=Path, required=True, help="the file to write")
    options = parser.parse_args(arguments)
    build = facts.read(options.facts, dated=False)
    linked = runtimes.linked_runtimes(build.link_map, build.build) if build.static else []
    tree.write(options.output, notices.copyright_file(build, linked))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Stop as stop:
        sys.exit(f"copyright.py: {stop}")
