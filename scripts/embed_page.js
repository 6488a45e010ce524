// Bundles the page into its three files and writes them, compressed, with their script hashes and
// the window's icon, as the definitions that src/manifest/embedded_page.h declares.
//
//   node embed_page.js WEB_DIRECTORY ICON.png OUTPUT.cc

import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { brotliCompressSync } from "node:zlib";
import { buildSync } from "esbuild";
import { PNG } from "pngjs";

const [web, iconPath, output] = process.argv.slice(2);

function bundle(entry, options = { minify: true, target: "safari16" }) {
  const [file] = buildSync({
    entryPoints: [join(web, entry)],
    entryNames: "index-[hash]",
    outdir: "assets",
    bundle: true,
    format: "esm",
    charset: "utf8",
    write: false,
    ...options,
  }).outputFiles;
  return { key: `/assets/${basename(file.path)}`, text: file.text };
}

// The splash as the page itself draws it, so that the page is served showing it.
async function drawSplash(title) {
  const { text } = bundle("views/splash.ts", { platform: "node" });
  const { splashView, STARTING_STATUS } = await import(
    `data:text/javascript;base64,${Buffer.from(text).toString("base64")}`
  );
  return splashView(title, STARTING_STATUS, false).text;
}

const hashSource = (text) => `'sha256-${createHash("sha256").update(text).digest("base64")}'`;
const byteArray = (name, bytes) => `const uint8_t ${name}[] = {${bytes.join(",")}};`;

const script = bundle("main.ts");
const style = bundle("styles/index.css");
const page = readFileSync(join(web, "index.html"), "utf8");
const emptyApp = '<main id="app"></main>';
if (!page.includes(emptyApp)) throw new Error(`index.html has no ${emptyApp}`);
const splash = await drawSplash(page.match(/<title>(.*?)<\/title>/)[1]);
const html = page
  .replace("/main.ts", script.key)
  .replace("/styles/index.css", style.key)
  .replace(emptyApp, `<main id="app">${splash}</main>`);
const inlineScript = html.match(/<script>(.*?)<\/script>/s)[1];
// Shown in place of a page whose process crashed too often: it runs no script.
const stopped = readFileSync(join(web, "stopped.html"), "utf8").replace(
  "/styles/index.css",
  style.key,
);
const files = [
  { key: "/index.html", text: html, hash: hashSource(inlineScript) },
  { key: "/stopped.html", text: stopped },
  script,
  style,
];

// The families that the style sheet names for its text and its code, as C++ string literals.
function fontFamilies(property) {
  const list = style.text.match(new RegExp(`${property}:([^;}]*)`))[1];
  return list.split(",").map((family) => JSON.stringify(family.trim().replace(/^"(.*)"$/, "$1")));
}

const streams = files.map(({ text }, i) => byteArray(`kStored${i}`, brotliCompressSync(text)));
const entries = files.map(
  ({ key, text, hash = "" }, i) => `{"${key}", kStored${i}, ${Buffer.byteLength(text)}, "${hash}"}`,
);

writeFileSync(
  output,
  `#include "manifest/embedded_page.h"
namespace orvana {
${streams.join("\n")}
${byteArray("kPixels", PNG.sync.read(readFileSync(iconPath)).data)}
static_assert(sizeof kPixels == 4 * kIconSize * kIconSize);
constexpr EmbeddedFile kFiles[] = {${entries.join(", ")}};
const std::span<const EmbeddedFile> kEmbeddedFiles = kFiles;
const std::string_view kPageScriptHash = "${hashSource(script.text)}";
const std::span<const uint8_t> kIconPixels = kPixels;
constexpr std::string_view kSans[] = {${fontFamilies("--font-sans")}};
constexpr std::string_view kMono[] = {${fontFamilies("--font-mono")}};
const std::span<const std::string_view> kPageSansFamilies = kSans;
const std::span<const std::string_view> kPageMonoFamilies = kMono;
}
`,
);
