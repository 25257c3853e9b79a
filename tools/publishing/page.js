// Gives each command on the page a button that copies it, and says what it
// did where a screen reader hears it. Without scripts, the commands are
// plain text to select.
"use strict";
const status = document.createElement("p");
status.className = "status";
status.setAttribute("role", "status");
document.body.append(status);
let shown = 0;
function say(button, label, words) {
  button.textContent = label;
  // Emptied first, so that a second copy is announced again.
  status.textContent = "";
  setTimeout(() => {
    status.textContent = words;
  }, 100);
  clearTimeout(shown);
  shown = setTimeout(() => {
    button.textContent = "Copy";
    status.textContent = "";
  }, 3000);
}
for (const block of document.querySelectorAll("pre.command")) {
  const command = block.querySelector("code").textContent;
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = "Copy";
  button.setAttribute("aria-label", `Copy: ${command}`);
  button.addEventListener("click", async () => {
    for (const other of document.querySelectorAll(".copyable button")) {
      other.textContent = "Copy";
    }
    try {
      await navigator.clipboard.writeText(command);
    } catch {
      // No clipboard (a file: page in some browsers): select the command,
      // for the keyboard's own copy.
      getSelection().selectAllChildren(block.querySelector("code"));
      say(button, "Selected", "The command is selected: copy it with the keyboard.");
      return;
    }
    say(button, "Copied", "Copied.");
  });
  const copyable = document.createElement("div");
  copyable.className = "copyable";
  block.replaceWith(copyable);
  copyable.append(block, button);
}
