// Runs in the top frame of every page, in a script world of its own (see page_bridge.h). It shares
// nothing with the page but the DOM, so the two talk through events on the window; the other end is
// web/bridge.ts.

const handlers = window.webkit.messageHandlers;
const isLocal = location.href.startsWith(settings.localPrefix);

// The local page's requests go to the shell's own scheme, which answers no other origin.
function post(path, body) {
  return fetch(settings.callUrl + path, { method: "POST", body }).then((reply) => reply.text());
}

function call(request) {
  if (isLocal) return post("", request);
  // Another site's call is only going to be refused, so it need not be of any size.
  const text = String(request).slice(0, 4096);
  return handlers[settings.callHandler].postMessage(`${location.href}\n${text}`);
}

function tellPage(type, detail) {
  window.dispatchEvent(new CustomEvent(type, { detail }));
}

// The link that this click asks to have opened outside the window, if any.
function externalLink(click) {
  if (click.defaultPrevented || click.button !== 0 || click.metaKey || click.altKey) return null;
  const link = click.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
  if (!link || !["http:", "https:", "mailto:", "tel:"].includes(link.protocol)) return null;
  const target = link.target || document.querySelector("base[target]")?.target;
  return target === "_blank" || click.ctrlKey || click.shiftKey ? link : null;
}

// The navigation guard drops what a site's frames try to load, but a frame would still be a window
// onto another site inside this one; this refuses them before they are asked for. Any document
// may hold them: an XML one of whatever type holds HTML in the XHTML namespace, and an SVG image
// in its `foreignObject`. Built without markup, which an XML document would read as XML.
function refuseForeignFrames() {
  const xhtml = "http://www.w3.org/1999/xhtml";
  const head = document.createElementNS(xhtml, "head");
  const policy = head.appendChild(document.createElementNS(xhtml, "meta"));
  policy.setAttribute("http-equiv", "Content-Security-Policy");
  policy.setAttribute("content", "frame-src 'self' blob:; object-src 'none'");
  document.documentElement.prepend(head);
  head.remove();
}

window.addEventListener("orvana:call", async ({ detail: { id, request } }) => {
  tellPage("orvana:reply", { id, reply: await call(request) });
});

window.addEventListener("mousedown", (event) => {
  if (!event.isTrusted || event.button !== 0) return;
  if (!event.target.hasAttribute?.(settings.dragAttribute)) return;
  event.preventDefault();
  if (isLocal) post("drag", "").catch(() => {});
  else handlers[settings.dragHandler].postMessage("");
});

if (isLocal) {
  globalThis.deliverEvent = (event) => tellPage("orvana:event", event);

  // Another site would be refused the opener, so its links are left to the navigation guard.
  window.addEventListener("click", (click) => {
    const link = externalLink(click);
    if (!link) return;
    click.preventDefault();
    call(JSON.stringify({ command: "plugin:opener|open_url", args: { url: link.href } }));
  });
} else if (document.documentElement) {
  refuseForeignFrames();
}
