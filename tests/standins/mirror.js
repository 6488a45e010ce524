import { createHash } from "node:crypto";
import { PLATFORM_TARGET, startDownloads } from "./downloads.js";

export const MANIFEST = "/latest/manifest";

/** A mirror of Codex releases: a server of downloads whose `url` is its manifest's. */
export async function startMirror() {
  const server = await startDownloads();
  const manifest = { releases: [] };
  server.files[MANIFEST] = manifest;

  /**
   * Lists a release before the others, and returns its asset, which also serves as the arguments of
   * an install. `serve` takes the place of the image at the asset's address.
   */
  function publish(version, image, { notes, target = PLATFORM_TARGET, serve = image } = {}) {
    const path = `/codex-${version}-${target}.dmg`;
    const sha256 = createHash("sha256").update(image).digest("hex");
    const asset = { target, url: server.origin + path, sha256, bytes: image.length, format: "dmg" };
    server.files[path] = serve;
    manifest.releases.unshift({ version, notes, assets: [asset] });
    return asset;
  }

  return { ...server, url: server.origin + MANIFEST, manifest, publish };
}
