#!/usr/bin/env python3
"""Tests of the bill of materials that packing writes beside each artifact,
ARTIFACT.cdx.json, held against the artifact's own bytes, the program inside
it, the runtimes its link took in and the tools installed on the build
machine, as dpkg tells them.

    sbom_test.py --build DIR --source DIR --version X.Y.Z [--wasi]
                 [--group CLASS]

The build DIR is configured and built; cpack packs each of its formats into
a scratch folder, and tools/check-release checks what it packed (see
package_test.py's Build, the fixture these cases share). A format that
cannot be packed here, for a tool it lacks, skips its cases, naming the
package to install; under CI=true it fails them. That CycloneDX's own
library validates the documents is checked by `.ci/run`, with
tools/check-sboms.
"""

import argparse
import contextlib
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
import unittest
import urllib.parse
import uuid
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True  # nothing is written into the source tree

from console_test import run_cases  # noqa: E402
from package_test import (ARCHIVE_TIME, Build, Checks, add_build_arguments,  # noqa: E402
                          require_tool, run_checked)

PROGRAMS = ("eight-queens", "eight-queens.exe", "eight-queens.wasm")
# Where an artifact holds the program and the page: the Linux program in a
# bin folder, the others at the top of the program's folder.
HELD = re.compile(r"(^|/)(bin/eight-queens|eight-queens\.(exe|wasm|html))$")
BSI_PROPERTIES = ("filename", "executable", "archive", "structured")


def digests(data):
    return [{"alg": "SHA-256", "content": hashlib.sha256(data).hexdigest()},
            {"alg": "SHA-512", "content": hashlib.sha512(data).hexdigest()}]


def distro():
    fields = dict(re.findall(r'^(\w+)="?([^"\n]*)"?$', Path("/etc/os-release").read_text(), re.M))
    return fields["ID"], f"{fields['ID']}-{fields['VERSION_ID']}"


def debian_purl(name, version, arch):
    vendor, release = distro()
    quote = lambda text: urllib.parse.quote(text, safe="")
    return f"pkg:deb/{vendor}/{quote(name)}@{quote(version)}?arch={arch}&distro={release}"


class BillOfMaterials(Checks):
    """Each format's artifact, packed anew, and its bill of materials."""

    @classmethod
    def setUpClass(cls):
        cls.packed, cls.unpacked = {}, {}
        for format in cls.build.facts["formats"]:
            folder = cls.make_folder()
            try:
                artifact = cls.build.pack(format, folder)
            except unittest.SkipTest as lacking:  # never under CI, where it fails
                cls.unpacked[format] = str(lacking)
                continue
            bom = json.loads((folder / f"{artifact.name}.cdx.json").read_text())
            cls.packed[format] = (artifact, bom)

    def for_each_artifact(self, check):
        """Runs check(artifact, bom) on each format's artifact and its bill of
        materials; skips the formats that could not be packed here."""
        for format in self.build.facts["formats"]:
            with self.subTest(format):
                if format in self.unpacked:
                    self.skipTest(self.unpacked[format])
                check(*self.packed[format])

    def test_its_subject_is_the_artifact_as_published(self):
        self.for_each_artifact(self.check_subject)

    def check_subject(self, artifact, bom):
        data = artifact.read_bytes()
        subject = bom["metadata"]["component"]
        self.assertEqual((bom["bomFormat"], bom["specVersion"]), ("CycloneDX", "1.6"))
        self.assertEqual((subject["name"], subject["version"]),
                         (artifact.name, self.build.version))
        self.assertEqual(subject["hashes"], digests(data))
        self.assertEqual(bom["serialNumber"], "urn:uuid:" + str(uuid.uuid5(
            uuid.NAMESPACE_URL, f"{artifact.name} {hashlib.sha256(data).hexdigest()}")))
        self.assertEqual(bom["metadata"]["timestamp"],
                         time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(ARCHIVE_TIME)))
        properties = {p["name"]: p["value"] for p in subject["properties"]}
        self.assertEqual(properties, {
            "bsi:component:filename": artifact.name, "bsi:component:executable": "non-executable",
            "bsi:component:archive": "archive", "bsi:component:structured": "structured"})
        self.assertEqual(subject["supplier"]["name"], self.build.publisher)
        self.assertRegex(subject["supplier"]["contact"][0]["email"], r"^[^@\s]+@[^@\s]+$")
        self.assertTrue(bom["metadata"]["authors"][0]["email"])
        licence = subject["licenses"][0]
        self.assertEqual(licence["acknowledgement"], "concluded")
        self.assertRegex(licence["expression"], r"^MIT( AND |$)")

    def test_the_program_is_the_one_inside_and_carries_the_runtimes_its_link_took(self):
        self.runtimes = []
        if (self.build.folder / "eight-queens.map").exists():  # a static program's link
            self.runtimes = sorted({(source, version) for source, version, _ in
                                    self.build.linked_sources(self).values()})
        self.for_each_artifact(self.check_program)

    def check_program(self, artifact, bom):
        files = unpacked(self, artifact)
        program, = [c for c in bom["components"] if c["bom-ref"] == "program"]
        self.assertIn(program["name"], PROGRAMS)
        self.assertEqual(program["hashes"], digests(files[program["name"]]))
        self.assertEqual(program["licenses"], [{"license": {"id": "MIT",
                                                            "acknowledgement": "declared"}}])
        runtimes = program["components"]
        self.assertEqual(sorted((r["name"], r["version"]) for r in runtimes), self.runtimes)
        for runtime in runtimes:
            self.assertEqual(runtime["purl"],
                             debian_purl(runtime["name"], runtime["version"], "source"))
            self.assertEqual(runtime["supplier"]["name"], "Debian")
        graph = {d["ref"]: d.get("dependsOn", []) for d in bom["dependencies"]}
        self.assertIn("program", graph["artifact"])
        self.assertEqual(sorted(graph["program"]), sorted(r["bom-ref"] for r in runtimes))
        self.assertEqual(bom["compositions"][0]["aggregate"], "complete")
        if self.build.wasi:
            page, = [c for c in bom["components"] if c["bom-ref"] == "page"]
            self.assertEqual(page["hashes"], digests(files["eight-queens.html"]))
            lock = json.loads((self.build.source / "web/package-lock.json").read_text())
            version = lock["packages"]["node_modules/@xterm/xterm"]["version"]
            self.assertEqual([c["purl"] for c in page["components"]],
                             [f"pkg:npm/%40xterm/xterm@{version}"])
            self.assertEqual(sorted(graph["page"]),
                             sorted(["program", page["components"][0]["purl"]]))

    def test_the_build_record_names_the_installed_tools_and_the_commit(self):
        self.dpkg_query = require_tool(self, "dpkg-query")
        owner = run_checked([self.dpkg_query, "--search",
                             os.path.realpath(shutil.which(self.build.cmake))])
        self.cmake_package = owner.split(":")[0]
        # The commit as the build read it, from git or from a source
        # archive's cmake/commit.txt.
        self.commit = self.build.facts["commit"]
        self.assertRegex(self.commit, r"^[0-9a-f]{40,64}$")
        self.for_each_artifact(self.check_build_record)

    def check_build_record(self, artifact, bom):
        formula, = bom["formulation"]
        for component in formula["components"]:
            name, version = component["name"], component["version"]
            arch = re.search(r"\?arch=([^&]+)", component["purl"]).group(1)
            installed = run_checked([self.dpkg_query, "--show", "--showformat=${Version}",
                                     f"{name}:{arch}"])
            self.assertEqual(version, installed, name)
            self.assertEqual(component["purl"], debian_purl(name, version, arch))
        names = {component["name"] for component in formula["components"]}
        self.assertIn(self.cmake_package, names)
        workflow, = formula["workflows"]
        properties = {p["name"]: p["value"] for p in workflow["properties"]}
        self.assertEqual(properties["eight-queens:commit"], self.commit)
        self.assertEqual(properties["eight-queens:source-date-epoch"], str(ARCHIVE_TIME))
        commands = [c["executed"] for c in workflow["steps"][0]["commands"]]
        self.assertEqual(commands[0], f"git checkout {self.commit}")

    def test_the_release_checker_names_every_fault_of_a_spoiled_release(self):
        """What the build packed passes tools/check-release; spoiled, it
        fails, each fault on a line of its own and none else: a wrong
        checksum, an archive whose entries another user owns, a build record
        without the packers, a runtime's licence changed; and, in a release
        spoiled otherwise, a build record without the library packages."""
        if not self.packed:
            self.skipTest(" ".join(self.unpacked.values()))
        release = self.make_folder() / "packages"
        release.mkdir()
        for artifact, _ in self.packed.values():
            for name in (artifact.name, f"{artifact.name}.sha256", f"{artifact.name}.cdx.json"):
                shutil.copyfile(artifact.with_name(name), release / name)
        self.assertEqual(check_release(self, release), [])
        artifacts = sorted(artifact.name for artifact, _ in self.packed.values())
        first, last = artifacts[0], artifacts[-1]
        _, bom = next(iter(self.packed.values()))
        static = any(c["components"] for c in bom["components"] if c["bom-ref"] == "program")

        def spoiled(*spoils):
            """A copy of the release with each spoil done; the patterns of
            the faults each makes."""
            folder = self.make_folder() / "packages"
            shutil.copytree(release, folder)
            return folder, [pattern for spoil in spoils for pattern in spoil(folder)]

        def another_owner(folder):
            tarballs = [name for name in artifacts if name.endswith(".tar.gz")]
            for name in tarballs[:1]:
                owned_by_another(folder / name)
                yield rf"{re.escape(name)}: entries owned by 1000:1000 packer:packer, not by root: "

        def wrong_checksum(folder):
            (folder / f"{first}.sha256").write_text(f"{'0' * 64}  {first}\n")
            yield rf"{re.escape(first)}\.sha256: {re.escape(first)} does not match its checksum$"

        def without_packers(folder):
            with bill_of_materials(folder / f"{last}.cdx.json") as bom:
                for part in bom["formulation"][0]["components"]:
                    part["properties"] = []  # no tool's path
            yield rf"{re.escape(last)}: its build record lacks the packers \S"

        def licences_changed(folder):
            with bill_of_materials(folder / f"{last}.cdx.json") as bom:
                program, = [c for c in bom["components"] if c["bom-ref"] == "program"]
                for runtime in program["components"]:
                    runtime["licenses"] = [{"expression": "MIT", "acknowledgement": "concluded"}]
            if static:
                yield (rf"{re.escape(last)}: its bill of materials gives the runtime \S+ \S+ the "
                       rf"licence MIT, where its copyright file gives \S")

        def without_libraries(folder):
            with bill_of_materials(folder / f"{last}.cdx.json") as bom:
                record = bom["formulation"][0]
                record["components"] = [c for c in record["components"] if c["type"] != "library"]
            if static:
                yield (rf"{re.escape(last)}: its build record names no package of the runtime "
                       rf"\S+ \S+, whose library the link loaded$")

        for spoils in ((another_owner, wrong_checksum, without_packers, licences_changed),
                       (without_libraries,)):
            folder, expected = spoiled(*spoils)
            if not expected:
                continue  # a program linked with the shared runtimes names no runtime
            faults = check_release(self, folder)
            for pattern in expected:
                with self.subTest(pattern):
                    self.assertTrue([f for f in faults if re.match(pattern, f)], faults)
            self.assertEqual([f for f in faults if not any(re.match(p, f) for p in expected)],
                             [], "faults of no spoil")


@contextlib.contextmanager
def bill_of_materials(path):
    """The bill of materials in the file path, to change, written back."""
    bom = json.loads(path.read_text())
    yield bom
    path.write_text(json.dumps(bom))


def check_release(test, folder):
    """The faults that tools/check-release finds in folder, each a line."""
    result = subprocess.run([str(test.build.source / "tools/check-release"), str(folder)],
                            capture_output=True, text=True, timeout=300)
    faults = [line.removeprefix("check-release: ") for line in result.stderr.splitlines()]
    test.assertEqual(result.returncode, 1 if faults else 0, result.stderr)
    return faults


def owned_by_another(archive):
    """Writes the .tar.gz archive again with its entries owned by user and
    group 1000, and its checksum and bill of materials to match."""
    rewritten = io.BytesIO()
    with tarfile.open(archive) as original, tarfile.open(fileobj=rewritten, mode="w:gz") as copy:
        for member in original:
            member.uid = member.gid = 1000
            member.uname = member.gname = "packer"
            copy.addfile(member, original.extractfile(member) if member.isfile() else None)
    archive.write_bytes(rewritten.getvalue())
    archive.with_name(f"{archive.name}.sha256").write_text(
        f"{hashlib.sha256(archive.read_bytes()).hexdigest()}  {archive.name}\n")
    bom_file = archive.with_name(f"{archive.name}.cdx.json")
    bom = json.loads(bom_file.read_text())
    bom["metadata"]["component"]["hashes"] = digests(archive.read_bytes())
    bom_file.write_text(json.dumps(bom))


def unpacked(test, artifact):
    """The program and the page that an artifact holds, by their names."""
    name = artifact.name
    files = {}
    if name.endswith(".tar.gz"):
        with tarfile.open(artifact) as contents:
            for member in contents.getmembers():
                if member.isfile() and HELD.search(member.name):
                    files[os.path.basename(member.name)] = contents.extractfile(member).read()
    elif name.endswith(".zip"):
        with zipfile.ZipFile(artifact) as contents:
            for entry in contents.namelist():
                if HELD.search(entry):
                    files[os.path.basename(entry)] = contents.read(entry)
    elif name.endswith(".deb"):
        payload = subprocess.run([require_tool(test, "dpkg-deb"), "--fsys-tarfile",
                                  str(artifact)],
                                 capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(payload)) as contents:
            for member in contents.getmembers():
                if member.isfile() and HELD.search(member.name):
                    files[os.path.basename(member.name)] = contents.extractfile(member).read()
    else:
        folder = BillOfMaterials.make_folder()
        if name.endswith(".rpm"):
            payload = subprocess.run([require_tool(test, "rpm2cpio"), str(artifact)],
                                     capture_output=True, check=True).stdout
            subprocess.run([require_tool(test, "cpio"), "-idm", "--quiet"], input=payload,
                           cwd=folder, check=True)
        else:
            run_checked([require_tool(test, "msiextract"), "-C", str(folder), str(artifact)])
        for path in folder.rglob("*"):
            if path.is_file() and HELD.search(path.as_posix()):
                files[path.name] = path.read_bytes()
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    add_build_arguments(parser)
    parser.add_argument("--group", help="run only the cases of this class")
    options = parser.parse_args()
    # What these cases ask of the build, as its facts say; they run none of
    # its programs.
    facts = json.loads((options.build / "packing-facts.json").read_text())
    windows = facts["system"] == "Windows"
    Checks.build = Build(options.build, options.source, options.version, options.cmake,
                         options.cpack, [], b"\r\n" if windows else b"\n",
                         bool(facts["link_map"]), options.wasi)
    return run_cases(sys.modules[__name__], options.group)


if __name__ == "__main__":
    sys.exit(main())
