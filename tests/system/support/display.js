import { execFile } from "node:child_process";
import { once } from "node:events";
import { promisify } from "node:util";
import { waitFor } from "./wait.js";

export const SCREEN = { width: 1440, height: 900 };

/** An X server of its own. `env` is what a program needs to appear on it. */
export async function startDisplay(scope, extraArguments = []) {
  const screen = `${SCREEN.width}x${SCREEN.height}x24`;
  const server = scope.spawn(
    "Xvfb",
    ["-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset", ...extraArguments],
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

  async function startWindowManager(home) {
    const ready = home.path("window-manager-ready");
    scope.spawn("openbox", ["--startup", `touch ${ready}`], { env: { ...home.env, ...env } });
    await waitFor("the window manager", () => home.read("window-manager-ready") !== null);
  }

  return { env, xdotool, startWindowManager };
}
