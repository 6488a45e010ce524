import { CODEX_IDENTIFIER, CODEX_TEAM } from "../../standins/codex_app.js";
import { startMirror } from "../../standins/mirror.js";
import { writeSystemTools } from "../../standins/system_tools.js";

/** Names in a home. */
export const APPLICATIONS = "system/Applications";
export const CODEX_STORAGE = "Library/Application Support/Codex/Local Storage/leveldb";

/**
 * Gives a home what the Codex app needs of a Mac, and a mirror that lists nothing yet. `product`
 * holds the settings that point at them.
 */
export async function standInForMac(scope, home) {
  const mirror = scope.own(await startMirror());
  const tools = writeSystemTools(home.path("system/tools"));
  const product = {
    mirror_manifest_url: mirror.url,
    applications_dir: home.path(APPLICATIONS),
    system_tools_dir: tools.directory,
    codex_storage_dir: CODEX_STORAGE,
    codex_bundle_identifier: CODEX_IDENTIFIER,
    codex_team_id: CODEX_TEAM,
  };
  return { mirror, tools, product };
}
