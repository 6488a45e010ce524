// A feed for the updater's tests: node update_peer.js SCRATCH_DIRECTORY PROGRAM_NAME PROGRAM_TEXT
// Prints its product settings as one line of JSON, and exits when its input closes.

import { startUpdateFeed, updatePackage } from "./update_feed.js";

const [directory, name, text] = process.argv.slice(2);
const feed = await startUpdateFeed(directory);
feed.publish("99.0.0", updatePackage({ [name]: text }));

console.log(JSON.stringify(feed.product));
process.stdin.on("end", () => process.exit()).resume();
