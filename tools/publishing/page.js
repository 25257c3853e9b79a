// Gives each command on the page a button that copies it. Without scripts,
// the commands are plain text to select.
"use strict";
for (const block of document.querySelectorAll("pre.command")) {
  const command = block.querySelector("code").textContent;
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = "Copy";
  button.setAttribute("aria-label", `Copy: ${command}`);
  button.addEventListener("click", async () => {
    try {
      await navigator.clipboard.writeText(command);
    } catch {
      // No clipboard (a file: page in some browsers): select the command,
      // for the keyboard's own copy.
      getSelection().selectAllChildren(block.querySelector("code"));
      button.textContent = "Selected";
      return;
    }
    button.textContent = "Copied";
  });
  const copyable = document.createElement("div");
  copyable.className = "copyable";
  block.replaceWith(copyable);
  copyable.append(block, button);
}
