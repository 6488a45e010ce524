// The publisher's settings that no command reports. Only these keys reach the bundle.

export { hub_url, key_prefix, preview_url, qq_console_url, tagline } from "../product.json";

/** The Codex home for the relay unless the user names another, as texts spell it. */
export const RELAY_HOME = "~/.codex-morvent";
