// Runs in every page of the main window, before the page's own scripts.

function isLocalPage() {
  return (
    location.protocol === `${settings.localScheme}:` ||
    location.hostname === settings.localHostName ||
    (location.hostname === "localhost" && location.port === "1420")
  );
}

// The navigation handler turns this address into the diagnostics page.
function leaveOnShortcut(event) {
  if (!(event.metaKey || event.ctrlKey) || !event.shiftKey) return;
  if (event.key?.toLowerCase() !== "l") return;
  // An error page has no origin to go to. The menu then gets the key.
  if (location.origin === "null") return;
  event.preventDefault();
  location.assign(location.origin + settings.diagnosticsPath);
}

function addDragHandle(id, style) {
  const handle = document.createElement("div");
  handle.id = id;
  handle.setAttribute(settings.dragAttribute, "");
  handle.style.cssText = `position: fixed; top: 0; ${style}; -webkit-app-region: drag`;
  document.body.append(handle);
}

function addDragHandles() {
  const strip = "codex-desktop-drag-safe-strip";
  if (!document.body || document.getElementById(strip)) return;
  const { insetLeft, insetTop } = settings;
  addDragHandle(strip, `left: 0; width: ${insetLeft}; height: ${insetTop}; z-index: 2147483647`);
  addDragHandle(
    "codex-desktop-drag-top-edge",
    `left: ${insetLeft}; right: 0; height: 10px; z-index: 2147483646`,
  );
}

try {
  const root = document.documentElement;
  window.__CODEX_DESKTOP__ = true;
  root.setAttribute("data-codex-desktop", "true");
  root.style.setProperty("--codex-titlebar-inset-left", settings.insetLeft);
  root.style.setProperty("--codex-titlebar-inset-top", settings.insetTop);

  if (!isLocalPage()) {
    window.addEventListener("keydown", leaveOnShortcut, true);
    if (settings.addDragStrips && document.readyState === "loading") {
      document.addEventListener("DOMContentLoaded", addDragHandles);
    } else if (settings.addDragStrips) {
      addDragHandles();
    }
  }
} catch {
  // A site must load even if its document is not what this script expects.
}
