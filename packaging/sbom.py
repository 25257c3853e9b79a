"""The bill of materials of each artifact: ARTIFACT.cdx.json, a CycloneDX 1.6
document beside it, with the fields that BSI TR-03183-2 asks for, written
last, from the artifact's finished bytes.

It describes the artifact as it is published (its name, version, supplier,
hashes and licences), the program inside it, every runtime that the link
took into that program (by its Debian source package, version and PURL),
and, as its formulation, the build record: the Debian package of every tool
that built, packed and signed it and of every library the link loaded, the
commit, the build machine's architecture, the archive time and the commands
that make it again. Every fact comes from the link, the build machine's
package database and the page's lockfile; where one cannot be found,
packing stops and names it. The same commit packed anywhere gives the same
bytes: the timestamp is the archive time, the serial number a name-based
UUID of the artifact's name and SHA-256, and nothing names the build folder
or the packer.
"""

from __future__ import annotations

import hashlib
import json
import os
import re
import urllib.parse
import uuid
from pathlib import Path

import notices
import runtimes
import tools
from project import maintainer
from report import Stop


def missing(what):
    return Stop(f"the bill of materials cannot be written: the build machine lacks {what}")


def quote(text):
    """Text as a part of a package URL: percent-encoded but for the letters,
    digits and the few marks that a package URL keeps as they are."""
    return urllib.parse.quote(text, safe="")


def distribution(os_release="/etc/os-release"):
    """The build machine's distribution, as a Debian PURL's namespace and its
    distro qualifier name it: ("debian", "debian-12")."""
    fields = dict(re.findall(r'^(\w+)="?([^"\n]*)"?$', Path(os_release).read_text(), re.M))
    if not fields.get("ID") or not fields.get("VERSION_ID"):
        raise missing(f"the distribution's name and version in {os_release}")
    return fields["ID"], f"{fields['ID']}-{fields['VERSION_ID']}"


def debian_purl(name, version, arch, distro):
    """The PURL of a Debian package: a source package with arch "source", or
    a binary one with its architecture."""
    vendor, release = distro
    return f"pkg:deb/{vendor}/{quote(name)}@{quote(version)}?arch={arch}&distro={release}"


def contact(who):
    """"Name <address>" as an organizational contact."""
    found = re.fullmatch(r"(.*[^ ]) *<([^<>]+)>", who)
    return {"name": found.group(1), "email": found.group(2)} if found else {"name": who}


def hashes(data):
    return [{"alg": "SHA-256", "content": hashlib.sha256(data).hexdigest()},
            {"alg": "SHA-512", "content": hashlib.sha512(data).hexdigest()}]


def properties(prefix, *pairs):
    return [{"name": f"{prefix}:{name}", "value": value} for name, value in pairs]


def bsi_properties(name, executable, archive, structured):
    """TR-03183-2's properties of a file: its name, and whether it is
    executable, an archive, and structured (its content stated here)."""
    return properties("bsi:component", ("filename", name), ("executable", executable),
                      ("archive", archive), ("structured", structured))


def declared_mit():
    return [{"license": {"id": "MIT", "acknowledgement": "declared"}}]


def concluded(expression):
    return [{"expression": expression, "acknowledgement": "concluded"}]


def runtime_components(linked, distro):
    """The runtimes linked into the program, one component for each version,
    nested in the program's, with their references and licences."""
    packages = runtimes.installed(p for r in linked for p in r.packages)
    components, licences = [], notices.licences(linked)
    for runtime, licence in zip(linked, licences):
        supplier = {"name": "Debian",
                    "contact": [contact(packages[runtime.packages[0]].maintainer)]}
        for version in runtime.versions:
            purl = debian_purl(runtime.source, version, "source", distro)
            components.append({"type": "library", "bom-ref": purl, "name": runtime.source,
                               "version": version, "purl": purl, "supplier": supplier,
                               "licenses": concluded(licence)})
    return components, licences


def terminal_library(source):
    """The terminal library the page inlines, as the page's lockfile pins it:
    its version and licence."""
    lockfile = Path(source) / "web" / "package-lock.json"
    try:
        package = json.loads(lockfile.read_text())["packages"]["node_modules/@xterm/xterm"]
        return package["version"], package["license"]
    except (OSError, ValueError, KeyError):
        raise missing(f"the terminal library's version and licence in {lockfile}") from None


def build_components(tools, linked, distro):
    """The packages of the tools and of the libraries the link loaded, as the
    formulation's components: a tool's package that the link also loaded a
    library from is named once, with its tools' paths."""
    owner = runtimes.owners(tools)
    paths_of = {}
    for tool in tools:
        if not owner[tool]:
            raise missing(f"a package that owns {tool}")
        paths_of.setdefault(owner[tool], []).append(os.path.realpath(tool))
    library_packages = [p for r in linked for p in r.packages]
    tool_names = {package.split(":")[0] for package in paths_of}
    libraries = [p for p in library_packages if p.split(":")[0] not in tool_names]
    known = runtimes.installed([*paths_of, *library_packages])
    components = []
    for kind, packages in (("application", paths_of), ("library", libraries)):
        for package in sorted(set(packages)):
            if package not in known:
                raise missing(f"the version of the package {package}")
            found = known[package]
            purl = debian_purl(found.name, found.version, found.architecture, distro)
            components.append({
                "type": kind, "bom-ref": purl, "name": found.name, "version": found.version,
                "purl": purl,
                "properties": properties("eight-queens",
                                         *(("path", p) for p in paths_of.get(package, [])))})
    return components


def build_architecture():
    dpkg = tools.find("dpkg", "dpkg", "Naming the build machine's architecture")
    return tools.run(dpkg, "--print-architecture", text=True).strip()


def program_part(stage, build, linked, supplier, distro):
    """The program, as the artifact holds it, with the runtimes it carries
    nested in it; its edges in the graph, and its licences."""
    program = stage / build.program
    components, licences = runtime_components(linked, distro)
    part = {
        "type": "application", "bom-ref": "program", "name": program.name,
        "version": build.version, "supplier": supplier, "hashes": hashes(program.read_bytes()),
        "licenses": declared_mit(),
        "properties": bsi_properties(program.name, "executable", "no archive", "unstructured"),
        "components": components}
    refs = [component["bom-ref"] for component in components]
    return part, [{"ref": "program", "dependsOn": refs}, *({"ref": ref} for ref in refs)], \
        ["MIT", *licences]


def page_part(stage, build, supplier):
    """The page beside a module, which holds it and the terminal library it
    inlines; its edges in the graph, and its licences."""
    page = stage / build.page
    version, licence = terminal_library(build.source)
    terminal = f"pkg:npm/{quote('@xterm')}/xterm@{version}"
    part = {
        "type": "file", "bom-ref": "page", "name": page.name, "version": build.version,
        "supplier": supplier, "hashes": hashes(page.read_bytes()), "licenses": declared_mit(),
        "properties": bsi_properties(page.name, "non-executable", "no archive", "unstructured"),
        "components": [{"type": "library", "bom-ref": terminal, "group": "@xterm",
                        "name": "xterm", "version": version, "purl": terminal,
                        "licenses": concluded(licence)}]}
    return part, [{"ref": "page", "dependsOn": ["program", terminal]}, {"ref": terminal}], \
        [licence]


def formulation(artifact, digest, build, linked, tools, distro):
    """The build record: the packages of the tools and libraries, and a
    workflow that names the commit and the commands that make the artifact
    again."""
    commands = [f"git checkout {build.commit}",
                *(f"SOURCE_DATE_EPOCH={build.archive_time} {c}" for c in build.rebuild_commands)]
    workflow = {
        "bom-ref": "workflow",
        "uid": str(uuid.uuid5(uuid.NAMESPACE_URL, f"workflow {artifact.name} {digest}")),
        "name": f"Build, test and pack {artifact.name}",
        "taskTypes": ["clone", "build", "test", "deliver"],
        "steps": [{"name": "Make the artifact again",
                   "commands": [{"executed": command} for command in commands]}],
        "properties": properties(
            "eight-queens", ("commit", build.commit), ("build-architecture", build_architecture()),
            ("archive-time", build.timestamp), ("source-date-epoch", str(build.archive_time)),
            ("workflow", build.workflow))}
    return [{"bom-ref": "build", "components": build_components(tools, linked, distro),
             "workflows": [workflow]}]


def document(artifact, stage, build, linked, tools):
    """The bill of materials of artifact, whose files were staged below
    stage, built and packed with the tools (paths), as a JSON value."""
    if not build.commit:
        raise missing("the commit the source was checked out at (no git, and no "
                      "cmake/commit.txt)")
    distro = distribution()
    data = artifact.read_bytes()
    digest = hashlib.sha256(data).hexdigest()
    # The project, with its home page where the build names one, and who
    # maintains the packages.
    supplier = {"name": build.vendor, **({"url": [build.homepage]} if build.homepage else {}),
                "contact": [contact(maintainer(build))]}

    parts, dependencies, licences = [], [], []
    for part, edges, terms in [program_part(stage, build, linked, supplier, distro),
                               *([page_part(stage, build, supplier)] if build.page else [])]:
        parts.append(part)
        dependencies += edges
        licences += terms
    dependencies.insert(0, {"ref": "artifact", "dependsOn": [part["bom-ref"] for part in parts]})
    # The artifact's licences, concluded from what it holds, each once.
    terms = dict.fromkeys(term for licence in licences for term in licence.split(" AND "))
    subject = {
        "type": "file", "bom-ref": "artifact", "name": artifact.name, "version": build.version,
        "supplier": supplier, "manufacturer": supplier, "hashes": hashes(data),
        "licenses": concluded(" AND ".join(terms)),
        "properties": bsi_properties(artifact.name, "non-executable", "archive", "structured")}
    if build.homepage:
        subject["externalReferences"] = [{"type": "website", "url": build.homepage}]
    return {
        "bomFormat": "CycloneDX", "specVersion": "1.6",
        "serialNumber": f"urn:uuid:{uuid.uuid5(uuid.NAMESPACE_URL, f'{artifact.name} {digest}')}",
        "version": 1,
        "metadata": {"timestamp": build.timestamp, "lifecycles": [{"phase": "build"}],
                     "authors": [contact(maintainer(build))], "manufacturer": supplier,
                     "supplier": supplier, "component": subject},
        "components": parts, "dependencies": dependencies,
        "compositions": [{"aggregate": "complete", "assemblies": ["artifact"],
                          "dependencies": ["artifact"]}],
        "formulation": formulation(artifact, digest, build, linked, tools, distro)}


def write(artifact, stage, build, linked, tools):
    """Writes ARTIFACT.cdx.json beside artifact; returns its path."""
    bom = artifact.with_name(f"{artifact.name}.cdx.json")
    text = json.dumps(document(artifact, stage, build, linked, tools), indent=2,
                      sort_keys=True, ensure_ascii=False)
    bom.write_text(text + "\n", encoding="utf-8")
    return bom
