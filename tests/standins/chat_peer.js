// A chat platform for its loop's tests: node chat_peer.js SCRATCH_DIRECTORY feishu|qq FATE...
// Prints its product settings and credentials as one line of JSON, and exits when its input closes.

import { createAuthority } from "./certificates.js";
import { Feishu } from "./feishu.js";
import { Qq } from "./qq.js";

const [directory, name, ...fates] = process.argv.slice(2);
const authority = createAuthority(directory);
const platform = await new { feishu: Feishu, qq: Qq }[name]().start(authority.issue("127.0.0.1"));
// So the client pings as often as it allows itself to.
Object.assign(platform, { fates, pingInterval: 0, heartbeatInterval: 0 });

const product = { ...platform.product, ca_file: authority.caFile };
console.log(JSON.stringify({ product, ...platform.credentials }));
process.stdin.on("end", () => process.exit()).resume();
