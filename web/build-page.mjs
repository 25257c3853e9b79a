// Writes eight-queens.html, one self-contained page that runs a WASI module
// in a terminal beside the board: the module, the terminal library
// (xterm.js, as npm installed it from the lockfile), page.html, page.css and
// page.js beside this file, and the page's icon, all inlined.
//
//   node build-page.mjs --module=FILE.wasm --version=X.Y.Z \
//                       --terminal=node_modules/@xterm/xterm --output=PAGE.html
//
// The page refers to no other file or address, and fetches nothing. Its
// Content-Security-Policy allows only its own two scripts, by their hashes,
// WebAssembly, and images in data: addresses (its icon, which a browser
// would otherwise ask the server for as /favicon.ico, and be refused); it
// refuses a fetch of any http or https address in Chromium, Firefox and
// WebKit; from a file: page Chromium and WebKit refuse a fetch of a file:
// address too, but Firefox does not apply default-src to such loads. The
// same inputs give the same bytes.

import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";

const here = dirname(fileURLToPath(import.meta.url));
const { values: options } = parseArgs({
  options: {
    module: { type: "string" },
    version: { type: "string" },
    terminal: { type: "string" },
    output: { type: "string" },
  },
});
for (const name of ["module", "version", "terminal", "output"]) {
  if (!options[name]) throw new Error(`build-page.mjs needs --${name}`);
}

const text = (path) => readFileSync(path, "utf8");
// A source map would be a reference to another file.
const withoutSourceMap = (code) => code.replace(/\n\/\/# sourceMappingURL=\S+\s*$/, "\n");
// Inlined in a <script> or <style> element, text must not close it.
function inline(code, element) {
  if (code.toLowerCase().includes(`</${element}`)) {
    throw new Error(`what is inlined in a <${element}> holds </${element}`);
  }
  return code;
}
const hash = (code) => `'sha256-${createHash("sha256").update(code, "utf8").digest("base64")}'`;

const terminalScript = inline(withoutSourceMap(text(join(options.terminal, "lib/xterm.js"))), "script");
const script = inline(
  text(join(here, "page.js")).replace(
    '"{{module}}"',
    () => JSON.stringify(readFileSync(options.module).toString("base64")),
  ),
  "script",
);
const policy = [
  "default-src 'none'",
  `script-src ${hash(terminalScript)} ${hash(script)} 'wasm-unsafe-eval'`,
  "img-src data:",
  // The terminal sets its own colours and sizes with style elements.
  "style-src 'unsafe-inline'",
  "base-uri 'none'",
  "form-action 'none'",
].join("; ");

// The board: a header for each column and each row, numbered from 0 as the
// program numbers them, and a square where they cross, dark where the row
// and the column differ in evenness, as on a chessboard.
const numbers = [...Array(8).keys()];
const header = (scope, n) =>
  `<th scope="${scope}"><span class="for-screen-readers">${scope === "col" ? "column" : "row"} </span>${n}</th>`;
const board = [
  `<thead><tr><td></td>${numbers.map((column) => header("col", column)).join("")}</tr></thead>`,
  "<tbody>",
  ...numbers.map(
    (row) =>
      `<tr>${header("row", row)}${numbers
        .map((column) => ((row + column) % 2 ? '<td class="dark"></td>' : "<td></td>"))
        .join("")}</tr>`,
  ),
  "</tbody>",
].join("\n");

// The icon: a corner of the board, in its two colours.
const icon = `data:image/svg+xml,${encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 2 2"><path fill="#eeeed2" d="M0 0h2v2H0z"/>' +
    '<path fill="#638447" d="M1 0h1v1H1zM0 1h1v1H0z"/></svg>',
)}`;

const fields = {
  policy,
  version: options.version,
  board,
  icon,
  "terminal-style": inline(withoutSourceMap(text(join(options.terminal, "css/xterm.css"))), "style"),
  style: inline(text(join(here, "page.css")), "style"),
  "terminal-script": terminalScript,
  script,
};
const page = text(join(here, "page.html")).replace(/\{\{([a-z-]+)\}\}/g, (_, name) => {
  if (!(name in fields)) throw new Error(`page.html: no field {{${name}}}`);
  return fields[name];
});
writeFileSync(options.output, page);
