// Words joined by hyphens, such as "SHA-256" or "zh-CN", read as one, but a line may end after
// any hyphen. These are kept whole; longer ones may still break, so that they fit their box.

const TOKEN = /[A-Za-z0-9]+(?:-[A-Za-z0-9]+)+/g;
const LONGEST_WHOLE = 16;
// Their text is not laid out as the page's, or may hold nothing but text.
const LEFT_AS_THEY_ARE = new Set(["PRE", "OPTION", "TEXTAREA", "TITLE", "SCRIPT", "STYLE"]);

function keepWhole(text: Text) {
  const document = text.ownerDocument;
  const parts: Node[] = [];
  let end = 0;
  for (const { 0: token, index } of text.data.matchAll(TOKEN)) {
    if (token.length > LONGEST_WHOLE) continue;
    if (index > end) parts.push(document.createTextNode(text.data.slice(end, index)));
    const whole = document.createElement("span");
    whole.className = "whole";
    whole.textContent = token;
    parts.push(whole);
    end = index + token.length;
  }
  if (parts.length === 0) return;
  if (end < text.data.length) parts.push(document.createTextNode(text.data.slice(end)));
  text.replaceWith(...parts);
}

export function keepTokensWhole(root: DocumentFragment) {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const texts: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const parent = node.parentElement?.nodeName ?? "";
    if (node.nodeValue?.includes("-") && !LEFT_AS_THEY_ARE.has(parent)) texts.push(node as Text);
  }
  for (const text of texts) keepWhole(text);
}
