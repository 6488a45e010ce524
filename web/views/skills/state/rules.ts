import type { MarketSkill, RuntimeCheck, SkillIdentity } from "../../../protocol";

export function sameIdentity(a: SkillIdentity, b: SkillIdentity): boolean {
  return a.source === b.source && a.remote_id === b.remote_id && a.namespace === b.namespace;
}

export const isLocalZip = (skill: MarketSkill) => skill.identity.source === "local_zip";

/** Without the prefix that Windows puts before a canonical path. */
export function displayPath(path: string): string {
  return path.replace(/^\\\\\?\\UNC\\/, "\\\\").replace(/^\\\\\?\\/, "");
}

/**
 * The directory that the program would resolve the path to, as far as the text tells: "." parts and
 * repeated or trailing slashes do not count, ".." takes the part before it back, and the letter case
 * counts where the file system tells it apart. Links are left to the program.
 */
function comparablePath(path: string, ignoreCase: boolean): string {
  const [first = "", ...rest] = displayPath(path).replaceAll("\\", "/").split("/");
  const parts: string[] = [];
  for (const part of rest) {
    if (part === ".." && parts.length > 0) parts.pop();
    else if (part !== "" && part !== "." && part !== "..") parts.push(part);
  }
  const joined = [first, ...parts].join("/");
  return ignoreCase ? joined.toLowerCase() : joined;
}

/** `ignoreCase` as the environment tells of the file system. */
export function samePath(a: string, b: string, ignoreCase: boolean): boolean {
  return comparablePath(a, ignoreCase) === comparablePath(b, ignoreCase);
}

/** A typed directory as the program reads it, with a leading "~" for the home directory. */
export function expandHome(path: string, home: string | undefined): string {
  if (home === undefined || !/^~($|[/\\])/.test(path)) return path;
  const rest = path.slice(2).replace(/^\/+/, "");
  return rest ? `${home}/${rest}` : home;
}

/** Absolute or under the home directory, and without "." or "..". */
export function isValidCustomTargetPath(text: string): boolean {
  const path = text.trim();
  const isRooted = /^(\/|~$|~[/\\]|[a-z]:[/\\])/i.test(path);
  return isRooted && !path.split(/[/\\]/).some((part) => part === "." || part === "..");
}

/** The commands that a skill needs and the machine lacks, as a text; empty when there are none. */
export function missingCommands({ required, any_of }: RuntimeCheck): string {
  const missing = required.filter(({ found }) => !found).map(({ name }) => name);
  if (any_of.length > 0 && !any_of.some(({ found }) => found)) {
    missing.push(any_of.map(({ name }) => name).join(" / "));
  }
  return missing.join("、");
}
