// The page's front end: runs eight-queens.wasm, which the page holds, in a
// terminal, and draws on the board the queen that each line the program
// writes to standard output names.
//
// The module is a WASI preview 1 command. A browser cannot block it in a
// read, as its wait needs: it was built with binaryen's Asyncify, so that
// when it reads standard input and no key has been typed yet, the read
// unwinds it out of _start; once a key arrives, it is rewound into the same
// read, which then returns the key. Each write unwinds it too, until the
// terminal has drawn what it wrote and the next frame has shown it and the
// board, so that each line shows as the program writes it, as in a terminal,
// rather than all at once when the program next waits.
"use strict";

(() => {
  const PROGRAM = "{{module}}"; // base64, written by build-page.mjs
  const BOARD_SIZE = 8;
  const COLUMNS = 30; // the terminal's, where the page has room for them,
  const MIN_COLUMNS = 10; // and never fewer
  const QUEEN = "\u265b";

  const ERRNO_SUCCESS = 0;
  const ERRNO_BADF = 8;
  const ERRNO_NOSYS = 52;
  const ERRNO_SPIPE = 70;
  const FILETYPE_CHARACTER_DEVICE = 2;
  const ASYNCIFY_UNWINDING = 1;
  const ASYNCIFY_REWINDING = 2;
  const PAGE_SIZE = 65536;

  class Exit {
    constructor(status) {
      this.status = status;
    }
  }

  // Standard input: the keys typed since the program last read, and whether
  // the input has ended.
  class Keyboard {
    constructor() {
      this.bytes = [];
      this.ended = false;
      this.wake = null;
    }
    type(bytes) {
      this.bytes.push(...bytes);
      this.notify();
    }
    end() {
      this.ended = true;
      this.notify();
    }
    ready() {
      return this.bytes.length > 0 || this.ended;
    }
    arrival() {
      return this.ready() ? Promise.resolve() : new Promise((resolve) => (this.wake = resolve));
    }
    notify() {
      const wake = this.wake;
      this.wake = null;
      if (wake) wake();
    }
  }

  // The board's picture, drawn from the bytes the program writes to standard
  // output as they arrive: each line that is a decimal number is the column
  // of the queen in the next row. Each queen's square is named, for a screen
  // reader, by its row and column, as the program numbers them.
  class Board {
    constructor(table) {
      this.cells = [...table.tBodies[0].rows].map((row) => [...row.cells].slice(1));
      this.clear();
    }
    clear() {
      this.line = "";
      this.row = 0;
      for (const cell of this.cells.flat()) cell.replaceChildren();
    }
    write(bytes) {
      for (const byte of bytes) {
        if (byte !== 10) {
          this.line += String.fromCharCode(byte);
          continue;
        }
        this.place(this.line.replace(/\r$/, ""));
        this.line = "";
      }
    }
    place(line) {
      const row = this.row++;
      if (row >= BOARD_SIZE || !/^[0-9]+$/.test(line)) return;
      const column = Number(line);
      if (column >= BOARD_SIZE) return;
      const queen = document.createElement("span");
      queen.setAttribute("aria-hidden", "true");
      queen.textContent = QUEEN;
      const name = document.createElement("span");
      name.className = "for-screen-readers";
      name.textContent = `row ${row}, column ${column}: queen`;
      this.cells[row][column].replaceChildren(queen, name);
    }
  }

  // What the program writes, both streams as the terminal shows them, for a
  // screen reader: a live log, to which each line is added once, whole,
  // when it ends (or when the program does).
  class Output {
    constructor(log) {
      this.log = log;
      this.decoder = new TextDecoder();
      this.clear();
    }
    clear() {
      this.line = "";
      this.log.replaceChildren();
    }
    write(bytes) {
      const lines = (this.line + this.decoder.decode(bytes, { stream: true })).split("\n");
      this.line = lines.pop();
      for (const line of lines) this.add(line);
    }
    end() {
      if (this.line) this.add(this.line);
      this.line = "";
    }
    add(line) {
      const said = document.createElement("div");
      said.textContent = line.replace(/\r$/, "");
      this.log.append(said);
    }
  }

  // The WASI calls the program makes, with the page as its standard
  // streams: what it writes goes to the screen, which says when it has shown
  // it, and it reads the keyboard, the screen told when it waits for a key;
  // every other call answers that it is not supported.
  function systemCalls(program, keyboard, screen) {
    const memory = () => new DataView(program.exports.memory.buffer);
    const bytesAt = (address, length) =>
      new Uint8Array(program.exports.memory.buffer, address, length);
    const buffers = (iovs, count) =>
      Array.from({ length: count }, (_, i) =>
        bytesAt(memory().getUint32(iovs + 8 * i, true), memory().getUint32(iovs + 8 * i + 4, true)),
      );
    const standard = (fd) => fd >= 0 && fd <= 2;
    return {
      args_sizes_get(count, size) {
        memory().setUint32(count, 1, true);
        memory().setUint32(size, "eight-queens\0".length, true);
        return ERRNO_SUCCESS;
      },
      args_get(argv, buffer) {
        memory().setUint32(argv, buffer, true);
        bytesAt(buffer, 13).set(new TextEncoder().encode("eight-queens\0"));
        return ERRNO_SUCCESS;
      },
      environ_sizes_get(count, size) {
        memory().setUint32(count, 0, true);
        memory().setUint32(size, 0, true);
        return ERRNO_SUCCESS;
      },
      environ_get() {
        return ERRNO_SUCCESS;
      },
      fd_fdstat_get(fd, stat) {
        if (!standard(fd)) return ERRNO_BADF;
        // A terminal: a character device that cannot seek.
        bytesAt(stat, 24).fill(0);
        memory().setUint8(stat, FILETYPE_CHARACTER_DEVICE);
        return ERRNO_SUCCESS;
      },
      fd_seek(fd) {
        return standard(fd) ? ERRNO_SPIPE : ERRNO_BADF;
      },
      fd_close(fd) {
        return standard(fd) ? ERRNO_SUCCESS : ERRNO_BADF;
      },
      fd_write(fd, iovs, count, written) {
        if (fd !== 1 && fd !== 2) return ERRNO_BADF;
        if (program.exports.asyncify_get_state() === ASYNCIFY_REWINDING) {
          program.exports.asyncify_stop_rewind(); // back in the write, now shown
          memory().setUint32(written, program.written, true);
          return ERRNO_SUCCESS;
        }
        const data = buffers(iovs, count).map((buffer) => buffer.slice());
        program.written = data.reduce((sum, buffer) => sum + buffer.length, 0);
        for (const buffer of data) screen.write(fd, buffer);
        program.unwind(screen.shown());
        return ERRNO_SUCCESS; // not seen: the program is unwinding
      },
      fd_read(fd, iovs, count, read) {
        if (fd !== 0) return ERRNO_BADF;
        if (program.exports.asyncify_get_state() === ASYNCIFY_REWINDING) {
          program.exports.asyncify_stop_rewind(); // back in the read, with a key
        } else if (!keyboard.ready()) {
          screen.waiting();
          program.unwind(keyboard.arrival());
          return ERRNO_SUCCESS; // not seen: the program is unwinding
        }
        let length = 0;
        for (const buffer of buffers(iovs, count)) {
          const taken = keyboard.bytes.splice(0, buffer.length);
          buffer.set(taken);
          length += taken.length;
          if (taken.length < buffer.length) break;
        }
        memory().setUint32(read, length, true);
        return ERRNO_SUCCESS;
      },
      proc_exit(status) {
        throw new Exit(status);
      },
    };
  }

  // Runs a fresh instance of the module to its end; returns its exit status.
  async function run(bytes, keyboard, screen) {
    const compiled = await WebAssembly.compile(bytes);
    const program = {};
    const calls = systemCalls(program, keyboard, screen);
    const imports = {};
    for (const { module, name } of WebAssembly.Module.imports(compiled)) {
      imports[module] ??= {};
      imports[module][name] = calls[name] ?? (() => ERRNO_NOSYS);
    }
    const instance = await WebAssembly.instantiate(compiled, imports);
    program.exports = instance.exports;
    // Asyncify keeps the unwound calls in a page of memory of its own, taken
    // before the program starts: its allocator grows the memory past it.
    const data = instance.exports.memory.grow(1) * PAGE_SIZE;
    // Unwinds the program out of the call it is in, to be rewound into it
    // once resumed settles.
    program.unwind = (resumed) => {
      program.resumed = resumed;
      const header = new DataView(instance.exports.memory.buffer);
      header.setUint32(data, data + 8, true);
      header.setUint32(data + 4, data + PAGE_SIZE, true);
      instance.exports.asyncify_start_unwind(data);
    };
    for (;;) {
      try {
        instance.exports._start();
      } catch (error) {
        if (error instanceof Exit) return error.status;
        throw error;
      }
      if (instance.exports.asyncify_get_state() !== ASYNCIFY_UNWINDING) return 0;
      instance.exports.asyncify_stop_unwind();
      await program.resumed;
      instance.exports.asyncify_start_rewind(data);
    }
  }

  // What a terminal shows of a typed key: Enter as a new line, other
  // control characters as ^X.
  function echo(key) {
    if (key === "\r") return "\r\n";
    return key.replace(/[\x00-\x08\x0b-\x1f\x7f]/g, (c) =>
      c === "\x7f" ? "^?" : "^" + String.fromCharCode(c.charCodeAt(0) + 64),
    );
  }

  // A hidden element one rem wide, without forced colours: it tells the
  // root's font size as it changes, and the colours a colour name stands for.
  const probe = document.createElement("div");
  probe.className = "probe";
  document.body.append(probe);
  const rootFontSize = () => probe.getBoundingClientRect().width;
  const forcedColours = matchMedia("(forced-colors: active)");
  const darkScheme = matchMedia("(prefers-color-scheme: dark)");

  // The terminal's colours: the page's own, or in forced colours the
  // system's, as red, green and blue, the only way xterm.js takes them.
  function colours() {
    const root = getComputedStyle(document.documentElement);
    const [background, text] = forcedColours.matches
      ? ["Canvas", "CanvasText"]
      : [root.getPropertyValue("--terminal"), root.getPropertyValue("--terminal-text")];
    const resolved = (colour) => {
      probe.style.color = colour;
      return getComputedStyle(probe).color;
    };
    return {
      background: resolved(background),
      foreground: resolved(text),
      cursor: resolved(text),
      cursorAccent: resolved(background),
    };
  }

  const programArea = document.getElementById("program"); // the terminal and the board
  const box = document.getElementById("terminal");
  const board = new Board(document.getElementById("board"));
  const output = new Output(document.getElementById("output"));
  const status = document.getElementById("status");
  const endWait = document.getElementById("end-wait");
  const endInput = document.getElementById("end-input");
  const again = document.getElementById("run-again");
  const say = (words) => {
    if (status.textContent !== words) status.textContent = words;
  };

  // Without WebAssembly, the page says so in place of all that would not
  // work.
  if (typeof WebAssembly !== "object") {
    document.getElementById("help").hidden = programArea.hidden = true;
    document.getElementById("no-webassembly").hidden = false;
    return;
  }

  const bytes = Uint8Array.from(atob(PROGRAM), (c) => c.charCodeAt(0));
  const terminal = new Terminal({
    cols: COLUMNS,
    rows: 14,
    convertEol: true,
    fontSize: rootFontSize(),
    theme: colours(),
  });
  terminal.open(box);
  terminal.textarea.setAttribute("aria-describedby", "help");
  for (const query of [forcedColours, darkScheme]) {
    query.addEventListener("change", () => (terminal.options.theme = colours()));
  }

  // The terminal's font is the root's size, and it has as many of its
  // columns as the page has room for, refitted when either changes.
  const screen = box.querySelector(".xterm-screen");
  function fit() {
    const size = rootFontSize();
    if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
    const frame = getComputedStyle(box);
    const room =
      programArea.clientWidth -
      (box.offsetWidth - box.clientWidth) -
      parseFloat(frame.paddingLeft) -
      parseFloat(frame.paddingRight);
    const cell = screen.getBoundingClientRect().width / terminal.cols;
    const columns = Math.max(MIN_COLUMNS, Math.min(COLUMNS, Math.floor(room / cell)));
    if (cell && columns !== terminal.cols) terminal.resize(columns, terminal.rows);
  }
  const resized = new ResizeObserver(fit);
  for (const element of [probe, screen, programArea]) resized.observe(element);

  let keyboard = null;
  const reading = () => keyboard && !keyboard.ended;

  // While the program runs, Tab is its input; Shift+Tab leaves the terminal,
  // as Tab and Shift+Tab both do once it has ended (WebKitGTK names
  // Shift+Tab's key otherwise, but its code is 9). A key with code 229 is
  // one whose text comes later in an input event, or a composition, which
  // xterm.js reads; it would read the text of the input event too, but only
  // if it came in the same task as the key: the page takes that text itself,
  // as the characters typed, in whichever task it comes, until the key is up.
  let textToCome = false;
  terminal.attachCustomKeyEventHandler((event) => {
    if (event.type === "keydown") textToCome = event.keyCode === 229;
    if (event.type === "keyup") textToCome = false;
    if (event.keyCode === 229) return false;
    const tab = event.key === "Tab" || event.keyCode === 9;
    return !(tab && (event.shiftKey || !reading()));
  });
  box.addEventListener(
    "input",
    (event) => {
      if (!textToCome || event.inputType !== "insertText" || !event.data) return;
      event.stopPropagation(); // not to xterm.js
      terminal.input(event.data, true);
    },
    true,
  );

  terminal.onData((keys) => {
    if (!reading()) return;
    for (const key of keys) {
      if (key === "\x04") {
        keyboard.end(); // Ctrl+D
        continue;
      }
      terminal.write(echo(key));
      keyboard.type(new TextEncoder().encode(key === "\r" ? "\n" : key));
    }
  });
  // Without a keyboard: a key that ends the wait, as any but Space, Tab and
  // Enter does, and the end of the input.
  endWait.addEventListener("click", () => terminal.input("q", true));
  endInput.addEventListener("click", () => terminal.input("\x04", true));

  // What the program writes is shown in the terminal, said in the log, and
  // on standard output drawn on the board; it is shown once the terminal
  // has drawn it and the next frame has shown it and the board.
  const shows = {
    write(fd, buffer) {
      terminal.write(buffer);
      output.write(buffer);
      if (fd === 1) board.write(buffer);
    },
    shown: () =>
      new Promise((resolve) => terminal.write("", () => requestAnimationFrame(() => resolve()))),
    waiting: () => say("The program is waiting for a key."),
  };

  async function start() {
    terminal.reset();
    board.clear();
    output.clear();
    endWait.hidden = endInput.hidden = false;
    again.hidden = true;
    say("The program is running.");
    keyboard = new Keyboard();
    terminal.focus();
    let end;
    try {
      const code = await run(bytes, keyboard, shows);
      const outcome = code === 0 ? "success" : "a failure";
      end = `The program has ended, reporting ${outcome} (exit status ${code}).`;
      terminal.write("\x1b[?25l"); // the cursor, now that nothing is read
    } catch (error) {
      end = `The program stopped with an error: ${error.message}`;
    }
    output.end();
    keyboard.end();
    // The keyboard stays where it was, unless on a button that goes.
    const onButton = [endWait, endInput].includes(document.activeElement);
    endWait.hidden = endInput.hidden = true;
    again.hidden = false;
    if (onButton) again.focus();
    say(end);
  }

  again.addEventListener("click", start);
  start();
})();
