import { text } from "node:stream/consumers";
import { CODEX } from "./home.js";

/** Runs the real Codex in a directory of `home` as its CODEX_HOME, and resolves with its output. */
export async function runCodex(scope, home, codexHome, args) {
  const child = scope.spawn(CODEX, args, {
    cwd: home.root,
    env: { ...home.env, CODEX_HOME: home.path(codexHome) },
    stdio: ["ignore", "pipe", "pipe"],
  });
  const [output, errors] = await Promise.all([text(child.stdout), text(child.stderr)]);
  if ((await child.exited) !== 0) throw new Error(`codex ${args.join(" ")} failed: ${errors}`);
  return output;
}
