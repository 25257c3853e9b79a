// Checks every bill of materials in a release folder: each FILE.cdx.json is
// validated against CycloneDX 1.6's JSON schema by CycloneDX's own library,
// then checked for what the schema cannot see: every licence expression and
// identifier is SPDX's, every PURL parses, no bom-ref repeats, and every
// reference in the dependency graph and the compositions names a component.
//
//   node check-sboms.mjs FOLDER
//
// Run from this folder, once `npm ci` has installed the lockfile's packages.
// Prints one line for each document and exits 0 when all pass, 1 otherwise.

import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

const [major, minor] = process.versions.node.split(".").map(Number);
if (major < 20 || (major === 20 && minor < 18)) {
  console.error(`check-sboms: CycloneDX's library needs Node.js 20.18 or later, not ${process.version}`);
  process.exit(1);
}

const CDX = await import("@cyclonedx/cyclonedx-library");
const { PackageURL } = await import("packageurl-js");
const parseSpdx = (await import("spdx-expression-parse")).default;
const licenseIds = new Set((await import("spdx-license-ids", { with: { type: "json" } })).default);

// Every object below value, with the path to it.
function* objects(value, path = "$") {
  if (Array.isArray(value)) {
    for (const [index, item] of value.entries()) yield* objects(item, `${path}[${index}]`);
  } else if (value && typeof value === "object") {
    yield [value, path];
    for (const [key, item] of Object.entries(value)) yield* objects(item, `${path}.${key}`);
  }
}

function problemsBeyondTheSchema(bom) {
  const problems = [];
  const refs = new Map();
  for (const [object, path] of objects(bom)) {
    const ref = object["bom-ref"];
    if (ref !== undefined) {
      if (refs.has(ref)) problems.push(`${path}: bom-ref ${ref} repeats ${refs.get(ref)}`);
      refs.set(ref, path);
    }
    if (typeof object.expression === "string") {
      try {
        parseSpdx(object.expression);
      } catch (error) {
        problems.push(`${path}: not an SPDX expression: ${object.expression} (${error.message})`);
      }
    }
    if (path.endsWith(".license") && object.id !== undefined && !licenseIds.has(object.id)) {
      problems.push(`${path}: not an SPDX licence identifier: ${object.id}`);
    }
    if (typeof object.purl === "string") {
      try {
        PackageURL.fromString(object.purl);
      } catch (error) {
        problems.push(`${path}: not a PURL: ${object.purl} (${error.message})`);
      }
    }
  }
  const named = (ref, where) => refs.has(ref) || problems.push(`${where}: ${ref} names no component`);
  for (const [index, dependency] of (bom.dependencies ?? []).entries()) {
    named(dependency.ref, `$.dependencies[${index}].ref`);
    for (const ref of dependency.dependsOn ?? []) named(ref, `$.dependencies[${index}].dependsOn`);
  }
  for (const [index, composition] of (bom.compositions ?? []).entries()) {
    for (const key of ["assemblies", "dependencies"]) {
      for (const ref of composition[key] ?? []) named(ref, `$.compositions[${index}].${key}`);
    }
  }
  return problems;
}

const folder = process.argv[2];
if (!folder) {
  console.error("usage: node check-sboms.mjs FOLDER");
  process.exit(1);
}
const validator = new CDX.Validation.JsonStrictValidator(CDX.Spec.Version.v1dot6);
const documents = readdirSync(folder, { recursive: true })
  .filter((name) => name.endsWith(".cdx.json"))
  .sort();
if (documents.length === 0) {
  console.error(`check-sboms: no .cdx.json in ${folder}`);
  process.exit(1);
}
let failed = 0;
for (const name of documents) {
  const text = readFileSync(join(folder, name), "utf8");
  const problems = [];
  const invalid = await validator.validate(text);
  for (const error of invalid ?? []) {
    problems.push(`not valid CycloneDX 1.6: ${error.instancePath || "/"} ${error.message}`);
  }
  const bom = JSON.parse(text);
  if (bom.bomFormat !== "CycloneDX" || bom.specVersion !== "1.6") {
    problems.push(`not CycloneDX 1.6: ${bom.bomFormat} ${bom.specVersion}`);
  }
  problems.push(...problemsBeyondTheSchema(bom));
  if (problems.length) {
    failed += 1;
    console.log(`${name}: FAILED\n  ${problems.join("\n  ")}`);
  } else {
    console.log(`${name}: valid`);
  }
}
console.log(`${documents.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
