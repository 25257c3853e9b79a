// Drives Firefox for the page tests (page_test.py), over WebDriver BiDi with
// puppeteer-core, which speaks it to the Firefox it is given and downloads no
// browser of its own:
//
//   node firefox-driver.mjs FIREFOX light|dark WIDTH HEIGHT PHONE FORCED
//
// starts FIREFOX headless, in the colour scheme (a preference that Firefox
// takes when it starts), with forced colours where FORCED is 1 (another),
// and with a viewport of WIDTH by HEIGHT (a phone's, with a touch screen,
// where PHONE is 1), then reads one command a line from standard input, as
// JSON ({"command": NAME, "args": [...]}), and answers each with one line,
// {"value": ...} or {"error": TEXT}. "ready" answers the process id of
// Firefox, which puppeteer starts in a process group of its own, for the
// test to end that group; "close" closes the browser and ends this driver.

import readline from "node:readline";
import puppeteer from "puppeteer-core";

const [executablePath, scheme, width, height, phone, forced] = process.argv.slice(2);
const browser = await puppeteer.launch({
  browser: "firefox",
  executablePath,
  headless: true,
  extraPrefsFirefox: {
    // 0 is dark, 1 light.
    "layout.css.prefers-color-scheme.content-override": scheme === "dark" ? 0 : 1,
    // 2 is always: the page's colours give way to the system's.
    "browser.display.document_color_use": forced === "1" ? 2 : 0,
  },
});
// A tab of its own: the one that Firefox opens with is not given the focus,
// and nothing on a page in it would show as focused.
const page = await browser.newPage();
await page.setViewport({
  width: Number(width),
  height: Number(height),
  isMobile: phone === "1",
  hasTouch: phone === "1",
});
const errors = [];
page.on("pageerror", (error) => errors.push(error.message));
page.on("console", (message) => message.type() === "error" && errors.push(message.text()));
// Firefox reports a refusal of the page's policy to its console, but not
// over BiDi: the page is told of it, from before its first element.
await page.evaluateOnNewDocument(() => {
  window.refusedByPolicy = [];
  document.addEventListener("securitypolicyviolation", (event) =>
    window.refusedByPolicy.push(`${event.effectiveDirective} refused ${event.blockedURI}`),
  );
});
const refused = () => page.evaluate(() => window.refusedByPolicy ?? []).catch(() => []);

// WebDriver's names of the keys that are not characters, as puppeteer's.
const KEYS = { "\ue004": "Tab", "\ue007": "Enter", "\ue008": "Shift", "\ue009": "Control" };
const body = (code) => `(function () { ${code} })`;
const commands = {
  ready: () => browser.process()?.pid ?? null,
  open: (url) => page.goto(url).then(() => null),
  script: (code, args) => page.evaluate(`${body(code)}.apply(null, ${JSON.stringify(args)})`),
  asyncScript: (code, args) =>
    page.evaluate(
      `new Promise((done) => ${body(code)}.apply(null, [...${JSON.stringify(args)}, done]))`,
    ),
  keys: async (actions) => {
    for (const { type, value } of actions) {
      const key = KEYS[value] ?? value;
      await (type === "keyDown" ? page.keyboard.down(key) : page.keyboard.up(key));
    }
  },
  click: (selector) => page.click(selector),
  tap: (selector) => page.tap(selector),
  errors: async () => [...errors.splice(0), ...(await refused())],
  screenshot: (path) => page.screenshot({ path }).then(() => null),
  close: () => browser.close(),
};

for await (const line of readline.createInterface({ input: process.stdin })) {
  const { command, args } = JSON.parse(line);
  let answer;
  try {
    answer = { value: (await commands[command](...args)) ?? null };
  } catch (error) {
    answer = { error: String(error?.stack ?? error) };
  }
  process.stdout.write(`${JSON.stringify(answer)}\n`);
  if (command === "close") break;
}
await browser.close().catch(() => {});
