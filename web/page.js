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
  // of the queen in the next row.
  class Board {
    constructor(table, placements) {
      this.cells = [...table.rows].map((row) => [...row.cells]);
      this.placements = placements;
      this.clear();
    }
    clear() {
      this.line = "";
      this.row = 0;
      for (const cell of this.cells.flat()) cell.textContent = "";
      this.placements.replaceChildren();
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
      this.cells[row][column].textContent = QUEEN;
      const said = document.createElement("li");
      said.textContent = `row ${row}: column ${column}`;
      this.placements.append(said);
    }
  }

  // The WASI calls the program makes, with the terminal as its standard
  // streams; every other call answers that it is not supported.
  function systemCalls(program, keyboard, terminal, board) {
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
        for (const buffer of data) {
          terminal.write(buffer);
          if (fd === 1) board.write(buffer);
        }
        program.unwind(
          new Promise((resolve) => terminal.write("", () => requestAnimationFrame(() => resolve()))),
        );
        return ERRNO_SUCCESS; // not seen: the program is unwinding
      },
      fd_read(fd, iovs, count, read) {
        if (fd !== 0) return ERRNO_BADF;
        if (program.exports.asyncify_get_state() === ASYNCIFY_REWINDING) {
          program.exports.asyncify_stop_rewind(); // back in the read, with a key
        } else if (!keyboard.ready()) {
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
  async function run(bytes, keyboard, terminal, board) {
    const compiled = await WebAssembly.compile(bytes);
    const program = {};
    const calls = systemCalls(program, keyboard, terminal, board);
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

  function colours() {
    const style = getComputedStyle(document.documentElement);
    const colour = (name) => style.getPropertyValue(name).trim();
    const text = colour("--terminal-text");
    return { background: colour("--terminal"), foreground: text, cursor: text };
  }

  const bytes = Uint8Array.from(atob(PROGRAM), (c) => c.charCodeAt(0));
  const terminal = new Terminal({ cols: 30, rows: 14, convertEol: true, theme: colours() });
  terminal.open(document.getElementById("terminal"));
  matchMedia("(prefers-color-scheme: dark)").addEventListener("change", () => {
    terminal.options.theme = colours();
  });
  const board = new Board(document.getElementById("board"), document.getElementById("placements"));
  const status = document.getElementById("status");
  const again = document.getElementById("run-again");
  let keyboard = null;

  // While the program runs, Tab is its input; once it has ended, Tab and
  // Shift+Tab leave the terminal, as they leave any other control.
  terminal.attachCustomKeyEventHandler(
    (event) => !(event.key === "Tab" && (!keyboard || keyboard.ended)),
  );
  terminal.onData((keys) => {
    if (!keyboard || keyboard.ended) return;
    for (const key of keys) {
      if (key === "\x04") {
        keyboard.end(); // Ctrl+D
        continue;
      }
      terminal.write(echo(key));
      keyboard.type(new TextEncoder().encode(key === "\r" ? "\n" : key));
    }
  });

  async function start() {
    terminal.reset();
    board.clear();
    status.textContent = "";
    again.hidden = true;
    keyboard = new Keyboard();
    terminal.focus();
    try {
      status.textContent = `exit status ${await run(bytes, keyboard, terminal, board)}`;
      terminal.write("\x1b[?25l"); // the cursor, now that nothing is read
    } catch (error) {
      status.textContent = `crashed: ${error.message}`;
    }
    keyboard.end();
    again.hidden = false;
  }

  again.addEventListener("click", start);
  start();
})();
