// A chat platform for its loop's tests: node chat_peer.js SCRATCH_DIRECTORY feishu|qq FATE...
// Prints its product settings and credentials as one line of JSON, and exits when its input closes.

import { createAuthority } from "./certificates.js";
import { Feishu } from "./feishu.js";
import { Qq } from "./qq.js";

const [directory, name, ...fates] = process.argv.slice(2);
const authority = createAuthority(directory);
const platform = await new { feishu: Feishu, qq: Qq }[name]().start(authority.issue("127.0.0.1"));

// Each fate meets one connection, in turn. Only the first may be "stall".
const accept = platform.accept.bind(platform);
const handlers = {
  mute(socket, url) {
    accept(socket, url);
    socket.on(
      "message",
      () => platform.sockets.has(socket) && platform.isListening && platform.mute(),
    );
  },
  "invalid-session"() {
    platform.tokens++;
    platform.send({ op: 9, d: false });
  },
  "close-4004"(socket, url) {
    platform.tokens++;
    accept(socket, url);
  },
};
if (fates[0] === "stall") platform.handshakesToStall = fates.splice(0, 1).length;
platform.accept = (socket, url) => (handlers[fates.shift()] ?? accept)(socket, url);

const product = { ...platform.product, ca_file: authority.caFile };
console.log(JSON.stringify({ product, appId: platform.appId, appSecret: platform.appSecret }));
process.stdin.on("end", () => process.exit()).resume();
