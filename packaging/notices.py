"""The notices that a static program's artifacts carry of the runtimes its
link took in: the copyright file of the Linux packages and archives, in
Debian's machine-readable format, and THIRD-PARTY-NOTICES.txt beside the
Windows program and the WebAssembly module; and the licence of each runtime
as an SPDX expression, which the .rpm and the bills of materials state.

What is said of a runtime is decided in one place, the record of its
family (FAMILIES: glibc, gcc, mingw-w64, wasi-libc, llvm-toolchain): its
licence, the stanza of a Linux copyright file, the section of
THIRD-PARTY-NOTICES.txt; every use reads the record, and so does the
release checker (check.py), which holds the bills of materials against it.

Every fact comes from the build machine: the versions from its package
database (see runtimes.py), the copyright lines and further notices from
the copyright files of the packages the libraries come from, the licences'
texts from /usr/share/common-licenses, the terminal library's from its own
package.json and LICENSE as npm installed them. Where one cannot be found,
packing stops, naming in one sentence every fact the build machine lacks
(gathered()), rather than ship artifacts that say less than they hold.
"""

from __future__ import annotations

import functools
import json
import re
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

from debian.deb822 import Deb822

from report import Stop
from project import maintainer

# Beside the Windows program and the WebAssembly module.
FILE = "THIRD-PARTY-NOTICES.txt"
COMMON_LICENSES = Path("/usr/share/common-licenses")

# The patterns of the files of Debian's mingw-w64 source whose code a static
# Windows program carries, as its copyright file names them.
MINGW_RUNTIME_FILES = re.compile(
    r"^(\*|mingw-w64-crt/.*|mingw-w64-libraries/winpthreads/(\*|src/.*|include/.*))$")

# Debian's short names of licences, in a copyright file, as SPDX spells
# them: those the two share, Expat (SPDX's MIT), and LLVM's exceptions to the
# Apache License; any other becomes a reference of the document's own.
SPDX_NAMES = {name.lower(): name for name in (
    "Apache-2.0", "BSD-2-Clause", "BSD-2-Clause-NetBSD", "BSD-3-Clause", "BSD-4-Clause",
    "CC0-1.0", "GPL-2.0-or-later", "GPL-3.0-or-later", "ISC", "LGPL-2.1-or-later", "MIT", "Zlib",
    "ZPL-2.1")}
SPDX_NAMES.update({"expat": "MIT", "apache-2-llvm-exceptions": "Apache-2.0 WITH LLVM-exception"})

WIDTH = 79


def spdx_license(name):
    """Debian's short name of a licence as SPDX names it, or as a reference
    of the document's own (LicenseRef-NAME)."""
    return SPDX_NAMES.get(name.lower()) or re.sub(r"[^A-Za-z0-9.-]", "-", f"LicenseRef-{name}")


def paragraphs(copyright):
    """The paragraphs of a copyright file in Debian's format."""
    with open(copyright, encoding="utf-8") as text:
        return list(Deb822.iter_paragraphs(text))


def text_of(paragraph):
    return paragraph.dump().rstrip("\n")


def licence_name(paragraph):
    return paragraph.get("License", "").split("\n")[0].strip()


def stanzas(copyright, pattern):
    """The Files stanzas of a copyright file that name a file pattern
    matching pattern (the packaging's own, debian/*, never count) and give a
    licence, followed by the paragraphs of the licences those name, as text;
    and those licences' names."""
    chosen, named, given = [], [], []
    for paragraph in paragraphs(copyright):
        if "Files" in paragraph:
            patterns = [p for p in paragraph["Files"].split()
                        if pattern.search(p) and not p.startswith("debian/")]
            if patterns and licence_name(paragraph):
                chosen.append(text_of(paragraph))
                named += [n for n in licence_name(paragraph).split() if n not in ("and", "or")]
        elif list(paragraph)[0] == "License" and "\n" in paragraph["License"]:
            given.append(paragraph)
    kept = [text_of(p) for p in given if licence_name(p) in named]
    return "".join(f"{text}\n\n" for text in chosen + kept), list(dict.fromkeys(named))


def copyright_line(statement):
    """The years and holder of a copyright statement such as "Copyright (C)
    1991, 1992, 1993 Free Software Foundation, Inc.", as "1991-1993 Free
    Software Foundation, Inc.": runs of years become ranges."""
    statement = re.sub(r"[ \t\n]+", " ", statement)
    found = re.fullmatch(r"([-0-9, ]+) ([^0-9].*)", statement)
    if not found:
        return statement
    years, holder = found.groups()
    ranges = []
    for span in re.finditer(r"(\d+)(?:-(\d+))?", years):
        start, end = int(span.group(1)), int(span.group(2) or span.group(1))
        if ranges and start <= ranges[-1][1] + 1:
            ranges[-1][1] = max(ranges[-1][1], end)
        else:
            ranges.append([start, end])
    spans = [str(a) if a == b else f"{a}-{b}" for a, b in ranges]
    return f"{', '.join(spans)} {holder}"


def gcc_notices(copyright):
    """GCC's copyright line and its Runtime Library Exception, as a copyright
    file of GCC's gives them: the line as copyright_line makes it, and the
    exception from its title to the end of the paragraph under its last
    heading. Either is empty where the file lacks it."""
    text = Path(copyright).read_text()
    found = re.search(r"GCC is Copyright \(C\) ([^.]+Inc\.)", text)
    line = copyright_line(found.group(1)) if found else ""
    start = text.find("GCC RUNTIME LIBRARY EXCEPTION")
    last_heading = "2. No Weakening of GCC Copyleft.\n\n"
    last = text.find(last_heading, start)
    if start < 0 or last < 0:
        return line, ""
    paragraph = last + len(last_heading)
    end = text.find("\n\n", paragraph)
    return line, text[start:end] + "\n"


def wrap(text, indent=""):
    """Text as lines of at most 79 columns, broken between words; each line
    after the first begins with the indent."""
    lines = []
    for word in text.split():
        if lines and len(f"{lines[-1]} {word}") <= WIDTH:
            lines[-1] += f" {word}"
        else:
            lines.append(f"{indent}{word}" if lines else word)
    return "\n".join(lines)


def field_body(text):
    """Text as the body of a field in Debian's control-file syntax: each
    line indented by one space, each blank line a full stop."""
    first, *rest = re.sub(r"[ \t]+\n", "\n", text.rstrip("\n")).split("\n")
    return "\n".join([f" {first}", *(f" {line}" if line else " ." for line in rest)])


def project_licence(source):
    """The copyright line and the text of the project's own licence."""
    text = (Path(source) / "LICENSE").read_text()
    found = re.search(r"Copyright \(c\) ([^\n]+)\n\n(Permission.*[^\n])", text, re.DOTALL)
    if not found:
        raise Stop("LICENSE has no copyright line followed by the licence's text")
    return found.groups()


class Lacking(Exception):
    """What the build machine lacks to state one fact of what the program
    carries."""


def gathered(makers):
    """What each of makers makes; where any lacks a fact, stops, naming in
    one sentence every fact that the build machine lacks."""
    made, missing = [], []
    for make in makers:
        try:
            made.append(make())
        except Lacking as lacking:
            missing.append(str(lacking))
    if missing:
        raise Stop(f"the artifacts cannot state what the program carries, since the build "
                   f"machine lacks {'; '.join(missing)}")
    return made


def common_licence(name, what):
    """The text of a licence as /usr/share/common-licenses holds it."""
    path = COMMON_LICENSES / name
    if not path.exists():
        raise Lacking(f"{path}, {what}'s text")
    return path.read_text()


def licence_paragraph(license, terms, text):
    """A copyright file's paragraph of a licence: its name, its terms in
    words, and its text in full."""
    return f"License: {license}\n {wrap(terms, ' ')}\n .\n{field_body(text)}"


# The GNU C Library: its licence as its copyright file states it in words,
# its copyright line and further notices from that file, the LGPL's text from
# the build machine's common licences.
GLIBC_LICENSE = "LGPL-2.1-or-later"
LGPL_TERMS = ("Version 2.1 of the GNU Lesser General Public License, or (at your option) any "
              "later version. On Debian systems, its complete text is in "
              "/usr/share/common-licenses/LGPL-2.1, and it follows in full, for systems that "
              "lack it.")


def glibc_stanza(runtime):
    notices = runtime.copyright.read_text()
    found = re.search(r"Copyright \(C\) ([^\n]+)", notices)
    paragraph = licence_paragraph(GLIBC_LICENSE, LGPL_TERMS,
                                  common_licence("LGPL-2.1", "the LGPL"))
    return copyright_line(found.group(1)) if found else "", notices, paragraph


# GCC's runtime libraries: their licence as GCC's copyright file states it in
# words, the copyright line and the Runtime Library Exception from that file.
GCC_LICENSE = "GPL-3.0-or-later WITH GCC-exception-3.1"
GCC_EXCEPTION = ("version 3.1 of the GCC Runtime Library Exception, which lets a program that "
                 "GCC has compiled carry GCC's runtime libraries under terms of the program's "
                 "own")
GCC_TERMS = (f"Version 3 of the GNU General Public License, or (at your option) any later "
             f"version, with {GCC_EXCEPTION}. On Debian systems, the complete text of the GNU "
             f"General Public License version 3 is in /usr/share/common-licenses/GPL-3. The "
             f"exception follows in full.")
GCC_TERMS_ONLINE = (f"Licence: {GCC_LICENSE}, that is, version 3 of the GNU General Public "
                    f"License (https://www.gnu.org/licenses/gpl-3.0.html), or any later version, "
                    f"with {GCC_EXCEPTION}. The exception:")


def gcc_facts(runtime):
    """GCC's copyright line and its Runtime Library Exception, which every
    use of them needs."""
    line, exception = gcc_notices(runtime.copyright)
    if not exception:
        raise Lacking(f"the GCC Runtime Library Exception in {runtime.copyright}")
    if not line:
        raise Lacking(f"a copyright line in {runtime.copyright}")
    return line, exception


def gcc_stanza(runtime):
    line, exception = gcc_facts(runtime)
    return line, "", licence_paragraph(GCC_LICENSE, GCC_TERMS, exception)


def gcc_section(runtime):
    line, exception = gcc_facts(runtime)
    return f"Copyright (C) {line}", "\n\n" + wrap(GCC_TERMS_ONLINE), exception


# The MinGW-w64 runtime and winpthreads: the stanzas of Debian's copyright
# file that cover them, with the licences those name.
def mingw_section(runtime):
    notices, _ = stanzas(runtime.copyright, MINGW_RUNTIME_FILES)
    if not notices:
        raise Lacking(f"the stanzas of the MinGW-w64 runtime in {runtime.copyright}")
    return "Their copyright lines and licences, as Debian's copyright file gives them:", "", notices


# The WASI C library: Debian's copyright file, whole.
def wasi_libc_section(runtime):
    return ("Its copyright lines and licences, as Debian's copyright file gives them:", "",
            runtime.copyright.read_text())


# LLVM's runtime libraries: the copyright file's stanza of the whole source,
# with the LLVM exceptions, and the Apache License's text.
def llvm_section(runtime):
    stanza = whole_source_stanza(runtime.copyright)
    if not stanza or "LLVM Exceptions to the Apache 2.0 License" not in stanza:
        raise Lacking(f"the LLVM exceptions to the Apache License in {runtime.copyright}")
    apache = common_licence("Apache-2.0", "the Apache License")
    return ("Licence: Apache-2.0 WITH LLVM-exception. Their copyright line and the LLVM "
            "exceptions, as Debian's copyright file gives them, then the Apache License, "
            "version 2.0, in full:", "", f"{stanza}\n\n{apache}")


def whole_source_stanza(copyright):
    """The first stanza of a copyright file in Debian's format, which covers
    the whole source ("Files: *"), as text, or None."""
    for paragraph in paragraphs(copyright):
        if paragraph.get("Files", "").strip() == "*":
            return text_of(paragraph)
    return None


@dataclass(frozen=True)
class Family:
    """What the artifacts say of the runtimes built from one family of
    Debian's source packages: every fact of a runtime is decided by its
    family's record, and read from the build machine by the functions that
    the record names."""

    name: str
    sources: str  # the pattern of the family's source packages' names, such as gcc-12
    component: str  # what of it a program carries, in words
    license: str = ""  # its SPDX expression, where its copyright file states it in words,
    linked: re.Pattern | None = None  # else the Files patterns of that file that cover
    # what a program carries, with whose licences
    stanza: Callable | None = None  # runtime -> its copyright line, the further notices
    # that its stanza quotes, and its licence's paragraph, in a Linux copyright file
    section: Callable | None = None  # runtime -> its terms, its licence's words and its
    # notices, in THIRD-PARTY-NOTICES.txt


FAMILIES = (
    Family("glibc", r"glibc", "the GNU C Library", license=GLIBC_LICENSE, stanza=glibc_stanza),
    Family("gcc", r"gcc-\d+", "GCC's runtime libraries, libstdc++ and libgcc",
           license=GCC_LICENSE, stanza=gcc_stanza, section=gcc_section),
    # What of Debian's mingw-w64 source a static Windows program carries: the
    # MinGW-w64 runtime (mingw-w64-crt) and winpthreads, and the source's
    # default stanza.
    Family("mingw-w64", r"mingw-w64", "The MinGW-w64 runtime and winpthreads",
           linked=MINGW_RUNTIME_FILES, section=mingw_section),
    Family("wasi-libc", r"wasi-libc", "The WASI C library, wasi-libc, with musl's code",
           linked=re.compile("."), section=wasi_libc_section),
    Family("llvm-toolchain", r"llvm-toolchain-\d+",
           "LLVM's runtime libraries: libc++, libc++abi and compiler-rt's builtins",
           linked=re.compile(r"^\*$"), section=llvm_section),
)


def family(runtime):
    """The record of the family a runtime's source package belongs to."""
    for known in FAMILIES:
        if re.fullmatch(known.sources, runtime.source):
            return known
    raise Lacking(f"the licence of {runtime.origin}")


def runtime_license(runtime):
    """The SPDX expression of the licences under which a runtime is linked
    in: as its copyright file states it in words, or from the stanzas of
    that file that cover what is linked in."""
    known = family(runtime)
    if known.license:
        return known.license
    _, names = stanzas(runtime.copyright, known.linked)
    if not names:
        raise Lacking(f"the licences of {runtime.origin}, in {runtime.copyright}")
    return " AND ".join(sorted({spdx_license(name) for name in names}))


def licences(runtimes):
    """The SPDX expression of each runtime's licences, in their order; stops,
    naming what the build machine lacks."""
    return gathered(functools.partial(runtime_license, runtime) for runtime in runtimes)


def runtime_stanza(runtime):
    """The copyright file's stanza of a runtime linked into the program, and
    the paragraph of its licence."""
    known = family(runtime)
    if not known.stanza:
        raise Lacking(f"the licence of {runtime.origin}")
    line, further, paragraph = known.stanza(runtime)
    if not line:
        raise Lacking(f"a copyright line in {runtime.copyright}")
    parts = ("Parts of it carry further notices, which its copyright file gives as follows."
             if further else "")
    comment = wrap(f"Comment: The program is linked statically with {known.component}, built "
                   f"from {runtime.origin}. {parts}", " ")
    if further:
        comment += f"\n .\n{field_body(further)}"
    stanza = (f"Files: *bin/eight-queens\nCopyright: {line}\n"
              f"License: {runtime_license(runtime)}\n{comment}")
    return stanza, paragraph


def copyright_file(build, runtimes):
    """The copyright file of the Linux packages and archives: the project's
    stanza and licence, then a stanza for each runtime the link took in,
    with its source package and version, licence and copyright line, and
    the licences' texts."""
    copyright, licence = project_licence(build.source)
    made = gathered(functools.partial(runtime_stanza, runtime) for runtime in runtimes)
    files = "".join(f"\n{stanza}\n" for stanza, _ in made)
    texts = "".join(dict.fromkeys(f"\n\n{paragraph}" for _, paragraph in made))
    # Where the project's source is to be had: its home page, where the
    # build names one.
    source = f"Source: {build.homepage}\n" if build.homepage else ""
    return (f"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            f"Upstream-Name: eight-queens\nUpstream-Contact: {maintainer(build)}\n{source}\n"
            f"Files: *\nCopyright: {copyright}\nLicense: Expat\n"
            f"Comment: The Expat licence is the one widely known as the MIT licence.\n"
            f"{files}\nLicense: Expat\n{field_body(licence)}{texts}\n")


def runtime_section(runtime):
    """The section of a runtime in THIRD-PARTY-NOTICES.txt."""
    known = family(runtime)
    if not known.section:
        raise Lacking(f"the licence of {runtime.origin}")
    terms, licence, notices = known.section(runtime)
    return (f"{known.component}\n\n{wrap(f'Built from {runtime.origin}. {terms}')}{licence}"
            f"\n\n{notices}")


def numbered(sections):
    """The sections of a notices file, each numbered, as its text."""
    return "".join(f"\n\n{number}. {section}" for number, section in enumerate(sections, 1))


def notices_text(text):
    """A notices file's text, ending in one line end."""
    return text.rstrip("\n") + "\n"


def windows_notices(runtimes):
    """THIRD-PARTY-NOTICES.txt for eight-queens.exe, in Windows line ends."""
    sections = gathered(functools.partial(runtime_section, runtime) for runtime in runtimes)
    text = notices_text(
        "Third-party notices for eight-queens.exe\n\n"
        "eight-queens.exe is the eight-queens program, under the MIT licence (see\n"
        "LICENSE), linked with the runtime libraries below, which Debian's MinGW-w64\n"
        f"cross compilers put into every program they build.{numbered(sections)}")
    return text.replace("\n", "\r\n")


def terminal_section(terminal):
    """The section of the terminal library installed in the folder terminal,
    which the page inlines."""
    manifest, licence = Path(terminal) / "package.json", Path(terminal) / "LICENSE"
    try:
        package = json.loads(manifest.read_text())
        name, version, license = package["name"], package["version"], package["license"]
        origin = wrap(f"eight-queens.html inlines the npm package {name}, version {version}, "
                      f"under the {license} licence, whose text, from the package's own LICENSE "
                      f"file, follows:")
        return f"xterm.js, the page's terminal\n\n{origin}\n\n{licence.read_text()}"
    except (OSError, ValueError, KeyError):
        raise Lacking(f"the terminal library's package.json, with its name, version and "
                      f"licence, and LICENSE in {terminal}") from None


def wasi_notices(runtimes, terminal):
    """THIRD-PARTY-NOTICES.txt for eight-queens.wasm and eight-queens.html,
    whose page inlines the terminal library installed in the folder
    terminal."""
    sections = gathered([*(functools.partial(runtime_section, runtime) for runtime in runtimes),
                         functools.partial(terminal_section, terminal)])
    return notices_text(
        "Third-party notices for eight-queens.wasm and eight-queens.html\n\n"
        "eight-queens.wasm is the eight-queens program, under the MIT licence (see\n"
        "LICENSE), linked with the runtime libraries below, which Debian's WebAssembly\n"
        "packages put into every WASI program that clang builds. eight-queens.html\n"
        f"holds that same module and runs it with the terminal library below."
        f"{numbered(sections)}")
