"""What a statically linked program carries besides its own code, as the
build machine's package database tells it: the runtime libraries that the
link took in, by the Debian source package and version their code comes
from, and the packages installed on the build machine, asked of dpkg.

Each file that the link loaded belongs to one package (dpkg --search,
asked once for them all). Its code comes from that package's source at its
version, unless the package says it incorporates another's (Built-Using),
as the cross compilers' copies of a library do: then from the source that
Built-Using names. Where it names several (a cross toolchain built with
others' sources), it is the one that the package the copy stands for (its
name without -ARCH-cross) comes from.
"""

from __future__ import annotations

import os
import re
from dataclasses import dataclass, field
from pathlib import Path

import tools
from report import Stop

# GNU ld's map names each file it loaded on a line of its own; wasm-ld's, the
# file of each piece of code and data it placed, in its "In" column.
GNU_LD_LOAD = re.compile(r"^LOAD (/.*)$", re.MULTILINE)
WASM_LD_INPUT = re.compile(r"^ +[-0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +(/[^:(\n]+)", re.MULTILINE)


@dataclass
class Runtime:
    """A runtime linked into the program, by the Debian source package its
    code was built from."""

    source: str  # such as glibc or gcc-12
    versions: list[str] = field(default_factory=list)  # one in a consistent build
    packages: list[str] = field(default_factory=list)  # binary packages, with their architecture
    copyright: Path = Path()  # their copyright file
    via: list[str] = field(default_factory=list)  # "SOURCE VERSION" of packages that incorporate it

    @property
    def origin(self):
        """All of it in words, for the notices: "Debian's source package
        gcc-12, version 12.2.0-14+deb12u1 (by way of gcc-mingw-w64 25.2), from
        the build machine's gcc-mingw-w64-i686-posix"."""
        text = f"Debian's source package {self.source}, version {' and '.join(self.versions)}"
        if self.via:
            text += f" (by way of {' and '.join(self.via)})"
        return f"{text}, from the build machine's {', '.join(self.packages)}"


def unique(items):
    """The items in their order, each once."""
    return list(dict.fromkeys(items))


def loaded_files(link_map_text):
    """The files that a link map says the linker loaded, in its order, each
    once."""
    loaded = GNU_LD_LOAD.findall(link_map_text) or WASM_LD_INPUT.findall(link_map_text)
    return unique(path.rstrip() for path in loaded)


def outside(paths, folder):
    """The real paths of those of paths that lie outside folder."""
    below = os.path.realpath(folder) + "/"
    return unique(real for real in map(os.path.realpath, paths) if not real.startswith(below))


def dpkg_query(*arguments):
    """What dpkg-query prints, whatever its status (it fails for a path or
    package it does not know, and names the others), or stops naming it
    where it is missing."""
    dpkg_query = tools.find("dpkg-query", "dpkg", "Naming the package each file comes from")
    return tools.call(dpkg_query, *arguments, text=True).stdout


def owners(paths):
    """The package (package, or package:arch) that owns each of paths, or
    None where none does. With merged /usr, dpkg knows some files of
    /usr/bin and /usr/lib by their path without /usr, such as /bin/tar for
    /usr/bin/tar."""
    real = {path: os.path.realpath(path) for path in paths}
    asked = unique(real.values())
    asked += [match.group(1) for path in list(asked)
              if (match := re.match(r"^/usr(/(?:s?bin|lib[^/]*)/.*)$", path))]
    owner_of = {}
    if asked:
        for line in dpkg_query("--search", *asked).splitlines():
            if found := re.match(r"^([^ ,]+)(?:, [^:]+)?: (/.*)$", line):
                owner_of[found.group(2)] = found.group(1)
    result = {}
    for path, resolved in real.items():
        owner = owner_of.get(resolved)
        if not owner and resolved.startswith("/usr/"):
            owner = owner_of.get(resolved[len("/usr"):])
        result[path] = owner
    return result


def built_from(package):
    """The source package and version whose code a binary package holds, and
    the "SOURCE VERSION" of the package itself where that incorporates
    another's code; None where it names several and none is the one its
    name stands for."""
    name = package.split(":")[0]
    source, version, built_using = dpkg_query(
        "--show", "--showformat=${source:Package}|${source:Version}|${Built-Using}",
        package).split("|")
    if not built_using:
        return source, version, None
    candidates = re.findall(r"([^ ,]+) \(= ([^)]+)\)", built_using)
    if len(candidates) > 1:
        # Installed for several architectures, it is listed once for each.
        stands_for = re.sub(r"-[a-z0-9]+-cross$", "", name)
        stands_for_source = dpkg_query("--show", "--showformat=${source:Package}\n",
                                       stands_for).partition("\n")[0]
        candidates = [c for c in candidates if stands_for_source and c[0] == stands_for_source]
    if len(candidates) != 1:
        return None
    return (*candidates[0], f"{source} {version}")


def linked_runtimes(link_map, build_dir):
    """The runtimes that the link whose map is link_map took in from outside
    build_dir, in the order it loaded them; stops, naming what the build
    machine lacks, where one cannot be named."""
    files = outside(loaded_files(Path(link_map).read_text(errors="replace")), build_dir)
    owner = owners(files)
    missing = []
    runtimes = {}
    for path in files:
        package = owner[path]
        if not package:
            missing.append(f"a package that owns {path}")
            continue
        found = built_from(package)
        if not found:
            missing.append(f"the source of {path}, among those {package} is built using")
            continue
        source, version, via = found
        runtime = runtimes.setdefault(source, Runtime(source))
        runtime.versions.append(version)
        runtime.packages.append(package)
        if via:
            runtime.via.append(via)
        runtime.copyright = Path("/usr/share/doc", package.split(":")[0], "copyright")
    for runtime in runtimes.values():
        runtime.versions = unique(runtime.versions)
        runtime.packages = sorted(unique(runtime.packages))
        runtime.via = unique(runtime.via)
        if not runtime.copyright.exists():
            missing.append(str(runtime.copyright))
    if missing:
        raise Stop(f"the build machine lacks {', '.join(missing)}")
    return list(runtimes.values())


@dataclass(frozen=True)
class Installed:
    """A package installed on the build machine."""

    name: str
    version: str
    architecture: str
    maintainer: str


def installed(packages):
    """What dpkg knows of each of packages (name, or name:arch), by each name
    it was asked for and by its bare name."""
    found = {}
    asked = unique(packages)
    if not asked:
        return found
    listing = dpkg_query("--show", "--showformat=${binary:Package}|${Package}|${Version}|"
                         "${Architecture}|${Maintainer}\n", *asked)
    for line in listing.splitlines():
        binary, name, version, architecture, maintainer = line.split("|", 4)
        found[binary] = found[name] = Installed(name, version, architecture, maintainer)
    return found
