import { execFile } from "node:child_process";
import * as fs from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

const root = fileURLToPath(new URL("../../..", import.meta.url));

export const built = (name) =>
  join(process.env.ORVANA_BUILD_DIR ?? join(root, "build/release"), name);
export const CODEX = join(root, "tests/node_modules/.bin/codex");

// The tests hold whatever a publisher has put into product.json.
const PRODUCT = {
  identifier: "io.orvana.desktop",
  relay_url: "https://relay.orvana.invalid/v1",
  key_prefix: "sk-",
  mirror_manifest_url: "https://mirror.orvana.invalid/latest/manifest",
  update_feed_url: null,
  ca_file: null,
};

/** The application's own directories. */
export const CONFIG_DIR = `.config/${PRODUCT.identifier}`;
export const CACHE_DIR = `.cache/${PRODUCT.identifier}`;
export const SETTINGS = `${CONFIG_DIR}/launcher-config.json`;

/** The command lines of the processes whose HOME is this directory. */
export function processesIn(home) {
  const read = (pid, name) => {
    try {
      return fs.readFileSync(`/proc/${pid}/${name}`, "utf8").split("\0");
    } catch {
      return [];
    }
  };
  const pids = fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name));
  return pids
    .filter((pid) => read(pid, "environ").includes(`HOME=${home}`))
    .map((pid) => ({ pid, command: read(pid, "cmdline").join(" ") }));
}

/** A throw-away HOME. Names are relative to it. */
export class Home {
  constructor(scope) {
    this.root = fs.realpathSync(fs.mkdtempSync(join(tmpdir(), "orvana-test-")));
    scope.defer(() => fs.rmSync(this.root, { recursive: true, force: true, maxRetries: 5 }));
    // Nothing else of the developer's environment, and so none of their keys or proxies. Programs
    // in its bin/ stand in for the system's.
    this.env = {
      HOME: this.root,
      PATH: `${this.path("bin")}:${process.env.PATH}`,
      LANG: "C.UTF-8",
    };
  }

  path(name) {
    return join(this.root, name);
  }

  write(name, text, mode = 0o644) {
    fs.mkdirSync(dirname(this.path(name)), { recursive: true });
    fs.writeFileSync(this.path(name), text, { mode });
  }

  /** Null when there is no such file. */
  read(name) {
    return fs.existsSync(this.path(name)) ? fs.readFileSync(this.path(name), "utf8") : null;
  }

  mode(name) {
    return fs.statSync(this.path(name)).mode & 0o777;
  }

  /** The text of every file below a directory, by name. */
  files(directory = ".") {
    if (!fs.existsSync(this.path(directory))) return {};
    const entries = fs.readdirSync(this.path(directory), { withFileTypes: true }).map((entry) => {
      const name = join(directory, entry.name);
      return entry.isDirectory() ? this.files(name) : { [name]: this.read(name) };
    });
    return Object.assign({}, ...entries);
  }

  /** The command lines of the processes that live in this home. */
  processes() {
    return processesIn(this.root);
  }

  /** The harness's arguments for these product settings. */
  productArguments(product) {
    this.write("product.json", JSON.stringify({ ...PRODUCT, ...product }));
    return ["--product", this.path("product.json")];
  }
}

/** A LOCPATH with zh_CN.UTF-8, which the system need not have generated. */
export async function chineseLocales(scope) {
  const locales = new Home(scope);
  const source = ["-i", "zh_CN", "-f", "UTF-8"];
  await promisify(execFile)("localedef", [...source, locales.path("zh_CN.UTF-8")]);
  return locales.root;
}
