#!/usr/bin/env python3
"""Tests of the bill of materials that packing writes beside each artifact,
ARTIFACT.cdx.json, held against the artifact's own bytes, the program inside
it, the runtimes its link took in and the tools installed on the build
machine, as dpkg tells them.

    sbom_test.py --build DIR --source DIR --version X.Y.Z [--wasi]
                 [--group CLASS]

The build DIR is configured and built; cpack packs each of its formats into
a scratch folder. That CycloneDX's own library validates the documents
is checked by `.ci/run`, with tools/check-sboms.
"""

import argparse
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import urllib.parse
import uuid
import zipfile
from pathlib import Path

import package_test as packages
from console_test import require_tool, run_cases
from package_test import (ARCHIVE_TIME, Checks, add_build_arguments, linked_sources, pack,
                          run_checked)

PROGRAMS = ("eight-queens", "eight-queens.exe", "eight-queens.wasm")
# Where an artifact holds the program and the page: the Linux program in a
# bin folder, the others at the top of the program's folder.
HELD = re.compile(r"(^|/)(bin/eight-queens|eight-queens\.(exe|wasm|html))$")
BSI_PROPERTIES = ("filename", "executable", "archive", "structured")


def digests(data):
    return [{"alg": "SHA-256", "content": hashlib.sha256(data).hexdigest()},
            {"alg": "SHA-512", "content": hashlib.sha512(data).hexdigest()}]


def formats():
    """The formats the build packs, as configure wrote them for the packing
    program."""
    return json.loads((packages.BUILD / "packing-facts.json").read_text())["formats"]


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
        cls.packed = {}
        for format in formats():
            if format == "rpm" and not shutil.which("rpmbuild"):
                continue  # the tests that read it fail or skip, saying so
            folder = cls.make_folder()
            artifact = pack(format, folder)
            bom = json.loads((folder / f"{artifact.name}.cdx.json").read_text())
            cls.packed[format] = (artifact, bom)

    def for_each_artifact(self, check):
        """Runs check(artifact, bom) on each format's artifact and its bill of
        materials."""
        self.assertTrue(self.packed, "nothing was packed")
        for format, (artifact, bom) in sorted(self.packed.items()):
            with self.subTest(format):
                check(artifact, bom)

    def test_its_subject_is_the_artifact_as_published(self):
        self.for_each_artifact(self.check_subject)

    def check_subject(self, artifact, bom):
        data = artifact.read_bytes()
        subject = bom["metadata"]["component"]
        self.assertEqual((bom["bomFormat"], bom["specVersion"]), ("CycloneDX", "1.6"))
        self.assertEqual((subject["name"], subject["version"]), (artifact.name, packages.VERSION))
        self.assertEqual(subject["hashes"], digests(data))
        self.assertEqual(bom["serialNumber"], "urn:uuid:" + str(uuid.uuid5(
            uuid.NAMESPACE_URL, f"{artifact.name} {hashlib.sha256(data).hexdigest()}")))
        self.assertEqual(bom["metadata"]["timestamp"], "2037-01-01T00:00:00Z")
        properties = {p["name"]: p["value"] for p in subject["properties"]}
        self.assertEqual(properties, {
            "bsi:component:filename": artifact.name, "bsi:component:executable": "non-executable",
            "bsi:component:archive": "archive", "bsi:component:structured": "structured"})
        self.assertEqual(subject["supplier"]["name"], packages.PUBLISHER)
        self.assertRegex(subject["supplier"]["contact"][0]["email"], r"^[^@\s]+@[^@\s]+$")
        self.assertTrue(bom["metadata"]["authors"][0]["email"])
        licence = subject["licenses"][0]
        self.assertEqual(licence["acknowledgement"], "concluded")
        self.assertRegex(licence["expression"], r"^MIT( AND |$)")

    def test_the_program_is_the_one_inside_and_carries_the_runtimes_its_link_took(self):
        self.runtimes = []
        if (packages.BUILD / "eight-queens.map").exists():  # a static program's link
            self.runtimes = sorted({(source, version) for source, version, _ in
                                    linked_sources(self).values()})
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
        if packages.WASI:
            page, = [c for c in bom["components"] if c["bom-ref"] == "page"]
            self.assertEqual(page["hashes"], digests(files["eight-queens.html"]))
            lock = json.loads((packages.SOURCE / "web/package-lock.json").read_text())
            version = lock["packages"]["node_modules/@xterm/xterm"]["version"]
            self.assertEqual([c["purl"] for c in page["components"]],
                             [f"pkg:npm/%40xterm/xterm@{version}"])
            self.assertEqual(sorted(graph["page"]),
                             sorted(["program", page["components"][0]["purl"]]))

    def test_the_build_record_names_the_installed_tools_and_the_commit(self):
        self.dpkg_query = require_tool(self, "dpkg-query")
        owner = run_checked([self.dpkg_query, "--search", os.path.realpath(packages.CMAKE)])
        self.cmake_package = owner.split(":")[0]
        self.commit = run_checked(["git", "-C", str(packages.SOURCE), "rev-parse", "HEAD"]).strip()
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
        payload = subprocess.run([require_tool(test, "dpkg-deb"), "--fsys-tarfile", str(artifact)],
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
    packages.BUILD, packages.SOURCE, packages.VERSION = options.build, options.source, options.version
    packages.CMAKE, packages.CPACK, packages.WASI = options.cmake, options.cpack, options.wasi
    return run_cases(sys.modules[__name__], options.group)


if __name__ == "__main__":
    sys.exit(main())
