import { mkdirSync, readdirSync } from "node:fs";
import { startSkillPlatforms } from "../../standins/skill_platforms.js";
import { Harness } from "./harness.js";
import { CACHE_DIR, Home, SETTINGS } from "./home.js";

const STAGING = `${CACHE_DIR}/skill-market`;

/**
 * The platforms, and the `launch` options of an application that reaches them. `leftovers` names
 * all that is in its staging area and its temporary directory.
 */
export async function prepareMarket(scope, skills, home = new Home(scope)) {
  home.write(SETTINGS, JSON.stringify({ no_proxy: false }));
  for (const name of ["tmp", STAGING]) mkdirSync(home.path(name), { recursive: true });
  const platforms = scope.own(await startSkillPlatforms(home.root, { skills }));
  const env = { ...platforms.env, TMPDIR: home.path("tmp") };
  const leftovers = () => ["tmp", STAGING].flatMap((name) => readdirSync(home.path(name)));
  return { home, platforms, leftovers, launch: { home, product: platforms.product, env } };
}

/** The same, with the application running without a window. */
export async function startMarket(scope, skills = []) {
  const market = await prepareMarket(scope, skills);
  return { ...market, app: new Harness(scope, market.launch) };
}
