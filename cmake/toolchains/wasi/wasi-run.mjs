// Runs a WASI preview 1 command under Node.js's WASI, as wasi-run starts it:
//
//   node wasi-run.mjs --closed=FDS -- MODULE [ARG...]
//
// The module gets this process's standard streams, its arguments (MODULE's
// name first) and environment, and its exit status becomes this process's.
// FDS, such as "1" or "0,2", are the standard streams that were closed when
// the process started: every call on them answers EBADF, as the system
// would. A trap (unreachable code, a memory access out of bounds) is a crash,
// not a failed write: it prints one line on standard error and exits 134, as
// an aborted native program does. Nothing else is printed.

import { readFileSync, writeSync } from "node:fs";
import { basename } from "node:path";
import { WASI } from "node:wasi";
// The global process, not node:process: importing that reads every property
// of process, standard input's among them, which opens it as a non-blocking
// pipe, and the program's reads of it would fail.

const ERRNO_BADF = 8;
const CRASHED = 134;
const CANNOT_RUN = 126;

const [option, separator, module, ...args] = process.argv.slice(2);
if (!option?.startsWith("--closed=") || separator !== "--" || !module) {
  writeSync(2, "usage: node wasi-run.mjs --closed=FDS -- MODULE [ARG...]\n");
  process.exit(CANNOT_RUN);
}
const closed = new Set(option.slice("--closed=".length).split(",").filter(Boolean).map(Number));

function say(line) {
  if (!closed.has(2)) writeSync(2, `wasi-run: ${basename(module)}: ${line}\n`);
}

const wasi = new WASI({
  version: "preview1",
  args: [module, ...args],
  env: process.env,
  returnOnExit: true,
});
// Every call on a file descriptor takes it first.
const imports = Object.fromEntries(
  Object.entries(wasi.wasiImport).map(([name, call]) => [
    name,
    name.startsWith("fd_") ? (fd, ...rest) => (closed.has(fd) ? ERRNO_BADF : call(fd, ...rest)) : call,
  ]),
);

let instance;
try {
  const compiled = new WebAssembly.Module(readFileSync(module));
  instance = new WebAssembly.Instance(compiled, { wasi_snapshot_preview1: imports });
} catch (error) {
  say(`cannot run: ${error.message}`);
  process.exit(CANNOT_RUN);
}
try {
  process.exitCode = wasi.start(instance);
} catch (error) {
  if (!(error instanceof WebAssembly.RuntimeError)) throw error;
  say(`crashed: ${error.message}`);
  process.exitCode = CRASHED;
}
