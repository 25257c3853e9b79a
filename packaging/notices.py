"""The notices that a static program's artifacts carry of the runtimes its
link took in: the copyright file of the Linux packages and archives, in
Debian's machine-readable format, and THIRD-PARTY-NOTICES.txt beside the
Windows program and the WebAssembly module; and the licence of each runtime
as an SPDX expression, which the .rpm and the bills of materials state.

Every fact comes from the build machine: the versions from its package
database (see runtimes.py), the copyright lines and further notices from
the copyright files of the packages the libraries come from, the licences'
texts from /usr/share/common-licenses, the terminal library's from its own
package.json and LICENSE as npm installed them. Where one cannot be found,
packing stops, naming it, rather than ship artifacts that say less than
they hold.
"""

from __future__ import annotations

import json
import re
from pathlib import Path

from debian.deb822 import Deb822

from report import Stop
from project import MAINTAINER

# Beside the Windows program and the WebAssembly module.
FILE = "THIRD-PARTY-NOTICES.txt"
COMMON_LICENSES = Path("/usr/share/common-licenses")

# What of Debian's mingw-w64 source a static Windows program carries: the
# MinGW-w64 runtime (mingw-w64-crt) and winpthreads, and the source's
# default stanza, as the patterns of its copyright file name them.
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

GLIBC_LICENSE = "LGPL-2.1-or-later"
GCC_LICENSE = "GPL-3.0-or-later WITH GCC-exception-3.1"
WIDTH = 79


def spdx_license(name):
    """Debian's short name of a licence as SPDX names it, or as a reference
    of the document's own (LicenseRef-NAME)."""
    return SPDX_NAMES.get(name.lower()) or re.sub(r"[^A-Za-z0-9.-]", "-", f"LicenseRef-{name}")


def is_gcc(source):
    return re.fullmatch(r"gcc-\d+", source) is not None


def is_llvm(source):
    return re.fullmatch(r"llvm-toolchain-\d+", source) is not None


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


def runtime_license(runtime):
    """The SPDX expression of the licences under which a runtime is linked
    in: the GNU C Library's and GCC's runtime libraries' as their copyright
    files state them in words, the others' from the stanzas of theirs that
    cover what is linked in; empty for a runtime of another kind."""
    if runtime.source == "glibc":
        return GLIBC_LICENSE
    if is_gcc(runtime.source):
        return GCC_LICENSE
    pattern = {"mingw-w64": MINGW_RUNTIME_FILES, "wasi-libc": re.compile(".")}.get(runtime.source)
    if is_llvm(runtime.source):
        pattern = re.compile(r"^\*$")
    if not pattern:
        return ""
    _, names = stanzas(runtime.copyright, pattern)
    return " AND ".join(sorted({spdx_license(name) for name in names}))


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
    """What the build machine lacks to state one runtime's notices."""


LGPL_TERMS = ("Version 2.1 of the GNU Lesser General Public License, or (at your option) any "
              "later version. On Debian systems, its complete text is in "
              "/usr/share/common-licenses/LGPL-2.1, and it follows in full, for systems that "
              "lack it.")
GCC_TERMS = ("Version 3 of the GNU General Public License, or (at your option) any later "
             "version, with version 3.1 of the GCC Runtime Library Exception, which lets a "
             "program that GCC has compiled carry GCC's runtime libraries under terms of the "
             "program's own. On Debian systems, the complete text of the GNU General Public "
             "License version 3 is in /usr/share/common-licenses/GPL-3. The exception follows "
             "in full.")


def licence_paragraph(license, terms, text):
    """A copyright file's paragraph of a licence: its name, its terms in
    words, and its text in full."""
    return f"License: {license}\n {wrap(terms, ' ')}\n .\n{field_body(text)}"


def runtime_stanza(runtime):
    """The copyright file's stanza of a runtime linked into the program, and
    the paragraph of its licence."""
    notices = runtime.copyright.read_text()
    if runtime.source == "glibc":
        lgpl = COMMON_LICENSES / "LGPL-2.1"
        if not lgpl.exists():
            raise Lacking(f"{lgpl}, the LGPL's text")
        component = "the GNU C Library"
        found = re.search(r"Copyright \(C\) ([^\n]+)", notices)
        line = copyright_line(found.group(1)) if found else ""
        further = "Parts of it carry further notices, which its copyright file gives as follows."
        paragraph = licence_paragraph(GLIBC_LICENSE, LGPL_TERMS, lgpl.read_text())
    elif is_gcc(runtime.source):
        component = "GCC's runtime libraries, libstdc++ and libgcc"
        line, exception = gcc_notices(runtime.copyright)
        if not exception:
            raise Lacking(f"the GCC Runtime Library Exception in {runtime.copyright}")
        further = ""
        paragraph = licence_paragraph(GCC_LICENSE, GCC_TERMS, exception)
    else:
        raise Lacking(f"the licence of {runtime.origin}")
    if not line:
        raise Lacking(f"a copyright line in {runtime.copyright}")
    comment = wrap(f"Comment: The program is linked statically with {component}, built from "
                   f"{runtime.origin}. {further}", " ")
    if further:
        comment += f"\n .\n{field_body(notices)}"
    stanza = (f"Files: *bin/eight-queens\nCopyright: {line}\n"
              f"License: {runtime_license(runtime)}\n{comment}")
    return stanza, paragraph


def copyright_file(build, runtimes):
    """The copyright file of the Linux packages and archives: the project's
    stanza and licence, then a stanza for each runtime the link took in,
    with its source package and version, licence and copyright line, and
    the licences' texts."""
    copyright, licence = project_licence(build.source)
    files, texts, missing = [], [], []
    for runtime in runtimes:
        try:
            stanza, paragraph = runtime_stanza(runtime)
        except Lacking as lacking:
            missing.append(str(lacking))
            continue
        files.append(f"\n{stanza}\n")
        texts.append(f"\n\n{paragraph}")
    if missing:
        raise Stop(f"the packages cannot name the runtimes linked into the program, since the "
                   f"build machine lacks {'; '.join(missing)}")
    return (f"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            f"Upstream-Name: eight-queens\nUpstream-Contact: {MAINTAINER}\n\n"
            f"Files: *\nCopyright: {copyright}\nLicense: Expat\n"
            f"Comment: The Expat licence is the one widely known as the MIT licence.\n"
            f"{''.join(files)}\nLicense: Expat\n{field_body(licence)}"
            f"{''.join(dict.fromkeys(texts))}\n")


def numbered(sections):
    """The sections of a notices file, each numbered, as its text."""
    return "".join(f"\n\n{number}. {section}" for number, section in enumerate(sections, 1))


def notices_text(text):
    """A notices file's text, ending in one line end."""
    return text.rstrip("\n") + "\n"


def windows_notices(runtimes):
    """THIRD-PARTY-NOTICES.txt for eight-queens.exe, in Windows line ends."""
    missing, sections = [], []
    for runtime in runtimes:
        licence = ""
        if runtime.source == "mingw-w64":
            component = "The MinGW-w64 runtime and winpthreads"
            notices, _ = stanzas(runtime.copyright, MINGW_RUNTIME_FILES)
            terms = "Their copyright lines and licences, as Debian's copyright file gives them:"
        elif is_gcc(runtime.source):
            component = "GCC's runtime libraries, libstdc++ and libgcc"
            line, notices = gcc_notices(runtime.copyright)
            if not line or not notices:
                missing.append(f"GCC's copyright line and runtime exception in {runtime.copyright}")
                continue
            terms = f"Copyright (C) {line}"
            licence = "\n\n" + wrap(
                "Licence: GPL-3.0-or-later WITH GCC-exception-3.1, that is, version 3 of the GNU "
                "General Public License (https://www.gnu.org/licenses/gpl-3.0.html), or any later "
                "version, with version 3.1 of the GCC Runtime Library Exception, which lets a "
                "program that GCC has compiled carry GCC's runtime libraries under terms of the "
                "program's own. The exception:")
        else:
            missing.append(f"the licence of {runtime.origin}")
            continue
        origin = wrap(f"Built from {runtime.origin}. {terms}")
        sections.append(f"{component}\n\n{origin}{licence}\n\n{notices}")
    stop_if_missing(missing, "the runtimes linked into the program")
    text = notices_text(
        "Third-party notices for eight-queens.exe\n\n"
        "eight-queens.exe is the eight-queens program, under the MIT licence (see\n"
        "LICENSE), linked with the runtime libraries below, which Debian's MinGW-w64\n"
        f"cross compilers put into every program they build.{numbered(sections)}")
    return text.replace("\n", "\r\n")


def whole_source_stanza(copyright):
    """The first stanza of a copyright file in Debian's format, which covers
    the whole source ("Files: *"), as text, or None."""
    for paragraph in paragraphs(copyright):
        if paragraph.get("Files", "").strip() == "*":
            return text_of(paragraph)
    return None


def wasi_runtime_section(runtime, missing):
    """The section of a runtime that clang put into the module, or None,
    adding to missing what its notices lack."""
    apache_text = COMMON_LICENSES / "Apache-2.0"
    if runtime.source == "wasi-libc":
        component = "The WASI C library, wasi-libc, with musl's code"
        terms = "Its copyright lines and licences, as Debian's copyright file gives them:"
        notices = runtime.copyright.read_text()
    elif is_llvm(runtime.source):
        component = "LLVM's runtime libraries: libc++, libc++abi and compiler-rt's builtins"
        stanza = whole_source_stanza(runtime.copyright)
        if not stanza or "LLVM Exceptions to the Apache 2.0 License" not in stanza:
            missing.append(f"the LLVM exceptions to the Apache License in {runtime.copyright}")
            return None
        if not apache_text.exists():
            missing.append(f"{apache_text}, the Apache License's text")
            return None
        terms = ("Licence: Apache-2.0 WITH LLVM-exception. Their copyright line and the LLVM "
                 "exceptions, as Debian's copyright file gives them, then the Apache License, "
                 "version 2.0, in full:")
        notices = f"{stanza}\n\n{apache_text.read_text()}"
    else:
        missing.append(f"the licence of {runtime.origin}")
        return None
    return f"{component}\n\n{wrap(f'Built from {runtime.origin}. {terms}')}\n\n{notices}"


def terminal_section(terminal, missing):
    """The section of the terminal library installed in the folder terminal,
    which the page inlines, or None, adding to missing what it lacks."""
    manifest, licence = Path(terminal) / "package.json", Path(terminal) / "LICENSE"
    try:
        package = json.loads(manifest.read_text())
        name, version, license = package["name"], package["version"], package["license"]
        origin = wrap(f"eight-queens.html inlines the npm package {name}, version {version}, "
                      f"under the {license} licence, whose text, from the package's own LICENSE "
                      f"file, follows:")
        return f"xterm.js, the page's terminal\n\n{origin}\n\n{licence.read_text()}"
    except (OSError, ValueError, KeyError):
        missing.append(f"the terminal library's package.json, with its name, version and "
                       f"licence, and LICENSE in {terminal}")
        return None


def wasi_notices(runtimes, terminal):
    """THIRD-PARTY-NOTICES.txt for eight-queens.wasm and eight-queens.html,
    whose page inlines the terminal library installed in the folder
    terminal."""
    missing = []
    sections = [wasi_runtime_section(runtime, missing) for runtime in runtimes]
    sections.append(terminal_section(terminal, missing))
    stop_if_missing(missing, "what the module and the page carry")
    return notices_text(
        "Third-party notices for eight-queens.wasm and eight-queens.html\n\n"
        "eight-queens.wasm is the eight-queens program, under the MIT licence (see\n"
        "LICENSE), linked with the runtime libraries below, which Debian's WebAssembly\n"
        "packages put into every WASI program that clang builds. eight-queens.html\n"
        f"holds that same module and runs it with the terminal library below."
        f"{numbered([section for section in sections if section])}")


def stop_if_missing(missing, what):
    if missing:
        raise Stop(f"the notices cannot name {what}, since the build machine lacks "
                   f"{'; '.join(missing)}")
