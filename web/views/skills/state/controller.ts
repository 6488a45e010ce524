// The skill market's state, apart from the page's. It lives as long as the page, so that results and
// records are still there on the next visit.

import { errorText, invoke } from "../../../bridge";
import { failure, renderPage } from "../../../page";
import type { Notice } from "../../../state";
import { Catalog } from "./catalog";
import { InstallFlow } from "./install_flow";
import { Library } from "./library";

type Busy =
  | "prepare"
  | "import"
  | "commit"
  | "discard"
  | "source"
  | `${"check" | "uninstall" | "directory"}:${string}`;

export type Section = "browse" | "installed";

export class SkillMarketController {
  section: Section = "browse";
  /** The one running operation of those that change files or open things. */
  busy: Busy | null = null;
  notice: Notice | null = null;
  /** Whether the tab is shown. */
  active = false;

  readonly changed = () => {
    if (this.active) renderPage();
  };

  readonly catalog = new Catalog(this);
  readonly library = new Library(this);
  readonly install = new InstallFlow(this);

  activate() {
    // Not yet active, so that starting all the reads costs one draw.
    this.library.refreshEnvironment();
    this.library.refreshInstalled();
    this.catalog.loadMissing();
    this.active = true;
    this.changed();
  }

  /** Abandons all reads, and any package that was not committed. */
  deactivate() {
    this.active = false;
    this.catalog.abandon();
    this.library.abandon();
    this.install.abandon();
  }

  isIdle(): boolean {
    return this.busy === null && this.install.preview === null;
  }

  setSection(section: Section) {
    this.section = section;
    this.changed();
  }

  fail(text: string) {
    this.notice = failure(text);
    this.changed();
  }

  /** Runs an operation unless another runs, and shows its failure. */
  async run(name: Busy, work: () => Promise<unknown>, errorPrefix = "") {
    if (this.busy !== null) return;
    this.busy = name;
    try {
      const started = work();
      this.changed();
      await started;
    } catch (error) {
      this.notice = failure(errorPrefix + errorText(error));
    } finally {
      this.busy = null;
      this.changed();
    }
  }

  openSource(url: string) {
    if (this.busy !== null) return;
    try {
      if (!["http:", "https:"].includes(new URL(url).protocol)) {
        throw new Error("来源页面必须是 HTTP 或 HTTPS 地址。");
      }
    } catch (error) {
      return this.fail(`无法打开来源页面：${errorText(error)}`);
    }
    this.run("source", () => invoke("open_external", { url }));
  }
}

export const skillMarket = new SkillMarketController();
