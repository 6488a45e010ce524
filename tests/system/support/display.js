import { execFile } from "node:child_process";
import { once } from "node:events";
import { closeSync, openSync, readFileSync, readSync } from "node:fs";
import { promisify } from "node:util";
import { waitFor } from "./wait.js";

export const SCREEN = { width: 1440, height: 900 };

const MIDDLE = { left: 520, top: 370, width: 400, height: 160 };
// Where a window that has just opened has the foot of its sidebar.
const SIDEBAR = { left: 170, top: 400, width: 220, height: 360 };

// Xvfb keeps its screen in an XWD file: a header, a colour table, then four bytes a pixel. The
// result gives the share of dark pixels in a region of the screen, as it is now.
function watchScreen(scope, path) {
  const header = readFileSync(path);
  const rowBytes = header.readUInt32BE(48);
  const pixels = header.readUInt32BE(0) + 12 * header.readUInt32BE(76);
  const file = openSync(path);
  scope.defer(() => closeSync(file));
  return ({ left, top, width, height }) => {
    const row = Buffer.alloc(4 * width);
    let dark = 0;
    for (let y = top; y < top + height; y++) {
      readSync(file, row, 0, row.length, pixels + y * rowBytes + 4 * left);
      for (let i = 0; i < row.length; i += 4) dark += row[i] < 128;
    }
    return dark / (width * height);
  };
}

/** An X server of its own. `env` is what a program needs to appear on it. */
export async function startDisplay(scope, home) {
  const screen = `${SCREEN.width}x${SCREEN.height}x24`;
  const server = scope.spawn(
    "Xvfb",
    [
      "-displayfd",
      "1",
      "-screen",
      "0",
      screen,
      "-nolisten",
      "tcp",
      "-noreset",
      "-nocursor",
      "-fbdir",
      home.root,
    ],
    { stdio: ["ignore", "pipe", "ignore"] },
  );
  const [number] = await once(server.stdout, "data");
  const env = {
    DISPLAY: `:${String(number).trim()}`,
    // There is no desktop session here, and none is to be started.
    DBUS_SESSION_BUS_ADDRESS: "disabled:",
    GSETTINGS_BACKEND: "memory",
    NO_AT_BRIDGE: "1",
  };

  /** Presses real keys and buttons, and asks about windows. */
  async function xdotool(...args) {
    const options = { env: { ...env, PATH: process.env.PATH }, timeout: 30_000 };
    return (await promisify(execFile)("xdotool", args.map(String), options)).stdout.trim();
  }

  async function startWindowManager() {
    const ready = home.path("window-manager-ready");
    scope.spawn("openbox", ["--startup", `touch ${ready}`], { env: { ...home.env, ...env } });
    await waitFor("the window manager", () => home.read("window-manager-ready") !== null);
  }

  // What the screen shows, seen from outside any program.
  const darkShare = watchScreen(scope, home.path("Xvfb_screen0"));
  function shows(region, most) {
    const share = darkShare(region);
    return share > 0.0008 && share < most;
  }
  const isBlack = () => darkShare(MIDDLE) === 1;
  const showsText = () => shows(MIDDLE, 0.1);
  const showsWorkbench = () => shows(SIDEBAR, 0.3);

  return { env, xdotool, startWindowManager, darkShare, isBlack, showsText, showsWorkbench };
}
