// The skill platforms, with a skill "demo" on each: node skill_peer.js SCRATCH_DIRECTORY [ROUTE...]
// The routes that are named never answer. Prints how to reach them as one line of JSON, and exits
// when its input closes.

import { stall } from "./relay.js";
import { hostedSkill, startSkillPlatforms } from "./skill_platforms.js";

const [directory, ...stalled] = process.argv.slice(2);
const { product, env } = await startSkillPlatforms(directory, {
  skills: [hostedSkill("skillhub", "demo"), hostedSkill("modelscope", "demo")],
  routes: Object.fromEntries(stalled.map((route) => [route, stall])),
});

console.log(JSON.stringify({ product, proxy_url: env.HTTPS_PROXY }));
process.stdin.on("end", () => process.exit()).resume();
