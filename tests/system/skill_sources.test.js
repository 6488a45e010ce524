import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { answer, stall } from "../standins/relay.js";
import {
  commitOf,
  envelope,
  hostedSkill,
  identityOf,
  redirect,
  STORAGE,
  skillText,
} from "../standins/skill_platforms.js";
import { zip } from "../standins/zip.js";
import { Harness } from "./support/harness.js";
import { prepareMarket, startMarket } from "./support/market.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

const MIB = 1 << 20;
const NOT_JSON = "来源接口未返回有效 JSON，可能需要登录或平台接口已变化";
const DECLARED = "SKILL.md 元数据 / 兼容性声明（平台原文）：";
const networkError = (context, cause) =>
  `${context}（${cause}）。可能是网络或代理设置问题，请稍后重试`;

const demos = () => [hostedSkill("skillhub", "demo"), hostedSkill("modelscope", "demo")];
const [HUB, SCOPE] = demos().map(identityOf);
const search = (app, args) => app.call("search_skills", { query: "", page: 1, ...args });
const urls = (platforms) => platforms.requests.splice(0).map(({ url }) => url.href);

// Bodies whose length is only announced, and only found out.
const announce = (length) => (_, response) =>
  response.writeHead(200, { "content-length": length }).write("x");
const stream = (bytes) => (_, response) => response.write(bytes, () => response.end());
const breakOff = (_, response) =>
  response.writeHead(200, { "content-length": 9 }).write("x", () => response.socket.end());

scopedTest("a search asks both platforms side by side, and pages through each", async (scope) => {
  const labels = { requires_api_key: "true", pricing_type: " 按量 " };
  const { app, platforms } = await startMarket(scope, [
    hostedSkill("skillhub", "pdf", { title: " 读 PDF&表格 ", labels }),
    hostedSkill("modelscope", "sheet", { namespace: "@team", description: "读 PDF&表格" }),
    ...Array.from({ length: 48 }, (_, i) => hostedSkill("skillhub", `many-${i}`)),
  ]);
  const page = { page: 1, has_more: false, total: 1, notice: null, error: null };
  const skill = { author: "Acme", revision: null };
  assert.deepEqual(await search(app, { query: "\u3000读 PDF&表格 " }), [
    {
      ...page,
      source: "skillhub",
      items: [
        {
          ...skill,
          identity: { source: "skillhub", remote_id: "pdf", namespace: "acme" },
          name: "读 PDF&表格",
          description: "What pdf does",
          source_url: "https://skillhub.cn/skills/acme/pdf",
          version: "1.0.0",
          reference: null,
          download_params: { namespace: "acme", slug: "pdf", version: "1.0.0" },
          requirements:
            "平台标注：运行时需要 API Key。\n平台标注的运行服务定价：按量。这不代表下载已获授权。",
        },
      ],
    },
    {
      ...page,
      source: "modelscope",
      items: [
        {
          ...skill,
          identity: { source: "modelscope", remote_id: "@team/sheet", namespace: "@team" },
          name: "sheet",
          description: "读 PDF&表格",
          source_url: "https://modelscope.cn/skills/@team/sheet",
          version: null,
          reference: "master",
          download_params: { reference: "master", skill_path: "@team/sheet" },
          requirements: null,
        },
      ],
    },
  ]);
  const [get, put] = platforms.requests.sort((a, b) => a.method.localeCompare(b.method));
  assert.match(get.url.search, /^\?keyword=[^&]+&page=1&pageSize=24&sortBy=downloads&order=desc$/);
  assert.match(get.headers["user-agent"], /^Orvana-Skill-Market\/\d+\.\d+\.\d+$/);
  assert.equal(put.headers["content-type"], "application/json");
  assert.equal(
    put.body,
    '{"Criterion":[],"PageNumber":1,"PageSize":24,"Query":"读 PDF&表格","Sort":"Default","WithTopCollection":false}',
  );

  const hasMore = async (source, page) =>
    (await search(app, { query: "many", source, page })).map((one) => one.has_more);
  assert.deepEqual([await hasMore("skillhub", 1), await hasMore("skillhub", 2)], [[true], [false]]);
  const uncounted = envelope({ SkillList: Array(24).fill({ Path: "a", Name: "b" }) });
  platforms.routes["modelscope search"] = answer(200, uncounted);
  assert.deepEqual(await hasMore("modelscope", 10000), [true]);

  // Neither answers before the other has been asked.
  const waiting = [];
  const meet = (...exchange) => {
    if (waiting.push(exchange) === 2) for (const one of waiting) answer(404)(...one);
  };
  platforms.routes = { "skillhub search": meet, "modelscope search": meet };
  for (const { error } of await search(app)) assert.equal(error, "来源平台未找到该技能或安装包");
});

scopedTest("a search refuses bad arguments, and never holds up the exit", async (scope) => {
  const { app, platforms } = await startMarket(scope);
  const refusal = (args) => app.refusal("search_skills", { query: "", page: 1, ...args });
  assert.equal(await refusal({ query: "技".repeat(200) }), undefined);
  assert.equal(await refusal({ query: `  ${"技".repeat(199)}` }), "搜索关键词请控制在 200 字以内");
  for (const page of [0, 10001]) assert.equal(await refusal({ page }), "分页参数无效");
  assert.match(await refusal({ source: "SkillHub" }), /^invalid args `source`.*unknown variant/);
  assert.equal((await search(app, { source: "local_zip" }))[0].error, "本地 ZIP 不提供在线搜索");

  platforms.requests.length = 0;
  platforms.routes["skillhub search"] = stall;
  refusal();
  await waitFor("both requests", () => platforms.requests.length === 2);
  assert.equal(await app.quit(), 0);
});

scopedTest("the system's proxy is used only when the user has asked for it", async (scope) => {
  const { launch, platforms } = await prepareMarket(scope);
  const product = { skillhub_api_url: "https://hub.localhost", skill_domains: ["hub.localhost"] };
  const app = new Harness(scope, { ...launch, product });
  for (const enabled of [true, false]) {
    await app.call("set_no_proxy", { enabled });
    await search(app, { source: "skillhub" });
    assert.deepEqual(platforms.tunnels, enabled ? [] : ["CONNECT hub.localhost:443"]);
  }
});

scopedTest("whatever one source answers, the other's results stay", async (scope) => {
  const { app, platforms } = await startMarket(scope, demos());
  const hub = (namespace, slug) => ({ code: 0, data: { skills: [{ slug, namespace }] } });
  const scopeList = (entry) => envelope({ SkillList: [entry] });
  const cases = {
    skillhub: [
      [
        answer(402),
        "该技能需要登录、付费或额外权限。当前市场仅支持公开可下载内容，请查看来源页面。",
      ],
      [answer(429), "来源平台请求过于频繁，请稍后重试"],
      [answer(502), "来源平台请求失败（HTTP 502 Bad Gateway）"],
      [answer(599), "来源平台请求失败（HTTP 599 <unknown status code>）"],
      [(_, response) => response.destroy(), networkError("连接来源平台失败", "网络请求出错")],
      [redirect("https://www.skillhub.cn/"), networkError("连接来源平台失败", "无法连接到平台")],
      [breakOff, networkError("读取来源响应失败", "数据传输中断")],
      [announce(8 * MIB + 1), "来源响应超过允许大小"],
      [stream(" ".repeat(8 * MIB + 1)), "来源响应超过允许大小"],
      [stream(" ".repeat(8 * MIB)), NOT_JSON],
      [Buffer.from([0xff]), "来源响应不是有效的 UTF-8 文本"],
      ["[".repeat(MIB) + "]".repeat(MIB), NOT_JSON],
      ['{"code":0.0}', "SkillHub 搜索未完成：接口结构变化或内容需要权限"],
      [{ code: 7, message: " 维护中 " }, "SkillHub 搜索未完成：维护中"],
      [{ code: 0, data: [] }, "SkillHub 搜索接口缺少技能列表，可能接口已变化或需要权限"],
      [hub({ handle: "a" }), "SkillHub 结果缺少公开 slug"],
      [hub("a", "b"), "SkillHub 结果缺少唯一命名空间"],
      [hub({ handle: "a", publicSlug: ".." }, "b"), "SkillHub 技能身份格式无效"],
      [
        hub({ handle: "a", canonicalName: "@A/b" }, "b"),
        "SkillHub 的 canonicalName 与命名空间不一致",
      ],
    ],
    modelscope: [
      [Buffer.from([0xff]), NOT_JSON],
      [[], "魔搭接口未完成请求：接口结构变化或内容需要权限"],
      [{ ...envelope({}), Code: "200", Message: "限流" }, "魔搭接口未完成请求：限流"],
      [envelope(null), "魔搭接口缺少 Data"],
      [envelope(1), "魔搭搜索缺少 SkillList，接口可能已变化"],
      [scopeList(null), "魔搭结果缺少技能命名空间 Path"],
      [scopeList({ Path: "a", Name: " " }), "魔搭结果缺少技能名称 Name"],
      [scopeList({ Path: "a/b", Name: "c" }), "魔搭返回的技能身份格式不受支持"],
    ],
  };
  for (const [source, rows] of Object.entries(cases)) {
    for (const [reply, error] of rows) {
      const route = typeof reply === "function" ? reply : answer(200, reply);
      platforms.routes = { [`${source} search`]: route };
      const pages = await search(app);
      const [failed, other] = source === "skillhub" ? pages : pages.reverse();
      const empty = { items: [], page: 1, has_more: false, total: null, notice: null };
      assert.deepEqual(failed, { source, ...empty, error });
      assert.deepEqual([other.items.length, other.error], [1, null]);
    }
  }
});

scopedTest(
  "a detail shows the hosted text, and which declared commands are here",
  async (scope) => {
    const metadata = 'metadata: {"x":{"requires":{"bins":["sh","absent-tool"]}}}';
    const files = { "SKILL.md": skillText("demo", { entries: [metadata], body: "正文\n" }) };
    const skills = [
      hostedSkill("skillhub", "demo", {
        files,
        version: "2.0+b",
        labels: { requires_api_key: true },
      }),
      hostedSkill("modelscope", "demo", { files }),
    ];
    const { app, platforms } = await startMarket(scope, skills);
    const detail = (identity) => app.call("get_skill_detail", { identity });

    const hub = await detail(["skillhub", "demo", "acme"]);
    const base = "https://api.skillhub.cn/api/v1/skills/demo";
    assert.deepEqual(urls(platforms), [
      `${base}?namespace=acme`,
      `${base}/file?namespace=acme&path=SKILL.md&version=2.0%2Bb`,
      `${base}/versions?namespace=acme`,
    ]);
    assert.equal(hub.readme, files["SKILL.md"]);
    assert.equal(
      hub.skill.requirements,
      `平台标注：运行时需要 API Key。\n\n${DECLARED}\n${metadata}`,
    );
    assert.deepEqual(hub.versions, [
      { version: "2.0+b", created_at: 1767225600000, changelog: "发布 2.0+b" },
    ]);
    assert.deepEqual(hub.runtime.required, [
      { name: "absent-tool", found: false },
      { name: "sh", found: true },
    ]);

    const own = { namespace: { handle: "acme" }, slug: "demo" };
    for (const [reply, reason] of [
      [{ ...own, namespace: "other", versions: [] }, "SkillHub 版本记录的命名空间或技能标识不一致"],
      [own, "SkillHub 未返回版本记录列表"],
      [{ ...own, versions: [{}] }, "SkillHub 版本记录缺少版本号"],
    ]) {
      platforms.routes["skillhub versions"] = answer(200, reply);
      const notice = `${hub.notice} 版本记录暂不可用：${reason}。`;
      assert.deepEqual(await detail(HUB), { ...hub, versions: null, notice });
    }

    const pinned = await detail(SCOPE);
    assert.equal(urls(platforms).at(-1).split("?")[1], "Revision=master&Root=&Recursive=false");
    assert.deepEqual([pinned.readme, pinned.runtime], [files["SKILL.md"].trim(), hub.runtime]);
    assert.equal(pinned.skill.download_params.revision, commitOf(skills[1]));
    assert.match(pinned.notice, /^master 是分支/);

    const hostile = envelope({ LatestCommitter: { Id: "../".padEnd(40, "a") } });
    platforms.routes["modelscope commit"] = answer(200, hostile);
    assert.match((await detail(SCOPE)).notice, /^未取得固定提交修订/);
    await app.call("prepare_skill_install", { identity: SCOPE });
    assert.equal(
      urls(platforms).at(-1),
      "https://modelscope.cn/skills/acme/demo/archive/zip/master",
    );
  },
);

scopedTest("without a hosted text the package is read, and thrown away", async (scope) => {
  const needs = (name) => `metadata: {"requires":{"bins":["${name}"]}}`;
  const text = (name) => skillText(name, { entries: [needs(name)] });
  const names = Array.from({ length: 13 }, (_, i) => `part-${i}`);
  const { app, platforms, leftovers } = await startMarket(scope, [
    hostedSkill("skillhub", "demo", {
      files: { "SKILL.md": text("demo") },
      version: undefined,
      labels: { requires_api_key: true },
    }),
    hostedSkill("modelscope", "demo", {
      files: Object.fromEntries(names.map((name) => [`${name}/SKILL.md`, text(name)])),
    }),
  ]);

  for (const hosted of [" \n", "\n<!DOCTYPE HTML>", "x".repeat(MIB + 1)]) {
    platforms.routes["skillhub text"] = answer(200, hosted);
    const { skill, readme, notice } = await app.call("get_skill_detail", { identity: HUB });
    assert.equal(readme, `# demo\n\n${text("demo")}`);
    assert.match(notice, /免费。 说明取自平台公开安装包内的 SKILL.md/);
    assert.deepEqual(
      [skill.reference, skill.requirements],
      ["latest", `平台标注：运行时需要 API Key。\n\ndemo\n${DECLARED}\n${needs("demo")}`],
    );
  }
  assert.ok(platforms.requests.every(({ query }) => !("version" in query)));

  const { readme, runtime } = await app.call("get_skill_detail", { identity: SCOPE });
  const sections = readme.split("\n\n---\n\n");
  assert.deepEqual([sections.length, runtime.required.length], [13, 12]);
  assert.match(sections.at(-1), /^此安装包包含更多技能/);
  assert.deepEqual(leftovers(), []);
});

scopedTest(
  "an identity cannot steer a request, and no other skill is taken for it",
  async (scope) => {
    const { app, platforms } = await startMarket(scope, demos());
    const prepare = (identity) => app.refusal("prepare_skill_install", { identity });
    for (const [identity, message] of [
      [["skillhub", "demo", null], "SkillHub 结果缺少命名空间，无法确认唯一技能"],
      [["skillhub", "../download", "acme"], "SkillHub 技能身份格式无效"],
      [["skillhub", "%2e%2e", "acme"], "SkillHub 技能身份格式无效"],
      [["skillhub", "demo", "a".repeat(201)], "SkillHub 技能身份格式无效"],
      [["modelscope", "demo", "acme"], "魔搭技能需要完整的命名空间/名称"],
      [["modelscope", "acme/..", "acme"], "魔搭技能的远程标识与命名空间不一致"],
      [["modelscope", "acme/demo/repo", "acme"], "魔搭技能的远程标识与命名空间不一致"],
      [["modelscope", "acme/demo", null], "魔搭技能的远程标识与命名空间不一致"],
      [["local_zip", "x", null], "本地 ZIP 没有在线下载地址，请重新选择安装包"],
    ]) {
      assert.equal(await prepare(identity), message);
    }
    assert.deepEqual(platforms.tunnels, []);

    platforms.routes = {
      "skillhub detail": answer(200, { skill: { slug: "demo" }, namespace: { handle: "Acme" } }),
      "modelscope detail": answer(200, envelope({ Path: "acme", Name: "other" })),
    };
    assert.equal(await prepare(HUB), "SkillHub 返回了其他命名空间的技能，已停止操作");
    assert.equal(await prepare(SCOPE), "魔搭详情返回了其他命名空间的技能，已停止操作");
    assert.equal(platforms.requests.length, 2);
  },
);

scopedTest("a download is private and bounded, and a refused one leaves nothing", async (scope) => {
  const { app, home, platforms, leftovers } = await startMarket(scope, demos());
  const files = { "SKILL.md": skillText("demo") };
  const prepare = (route, identity = HUB) => {
    platforms.routes = { "skillhub storage": route, "modelscope package": route };
    return app.send("prepare_skill_install", { identity });
  };
  // The platform's own redirect is the first.
  const hops = (count) => (request, response) => {
    const hop = Number(request.query.hop ?? 1);
    (hop < count ? redirect(`?hop=${hop + 1}`) : answer(200, zip(files)))(request, response);
  };

  const badHop = networkError("下载技能失败", "平台跳转异常");
  const tooLarge = "技能 ZIP 超过 32 MiB 大小限制";
  for (const [route, message, identity] of [
    [redirect("https://evil.test/package.zip"), badHop],
    [redirect(`http://${STORAGE}/package.zip`), badHop],
    [redirect("file:///etc/passwd"), badHop],
    [hops(5), badHop],
    [announce(32 * MIB + 1), tooLarge],
    [stream(Buffer.alloc(32 * MIB + 1)), tooLarge],
    [breakOff, networkError("技能下载中断", "数据传输中断")],
    [answer(200), "来源返回了空安装包"],
    [answer(200, Buffer.alloc(32 * MIB)), /^ZIP /],
    [answer(200, zip({ ...files, "../../../../../escaped": "" })), /^ZIP /],
    [answer(200, zip({ ...files, "_meta.json": '{"version":"9"}' })), /^SkillHub 版本元数据不一致/],
    [answer(200, zip(files, "0".repeat(40))), /^魔搭 ZIP 的提交修订与请求不一致/, SCOPE],
  ]) {
    const { error } = await prepare(route, identity);
    typeof message === "string" ? assert.equal(error, message) : assert.match(error, message);
    assert.deepEqual(leftovers(), []);
  }
  assert.ok(platforms.tunnels.every((line) => /^CONNECT .*\.(cn|com):443$/.test(line)));
  assert.equal(home.read("escaped"), null);
  assert.ok((await prepare(hops(4))).ok);

  prepare(announce(9));
  const directory = await waitFor("the download", () => {
    const name = `tmp/${readdirSync(home.path("tmp"))[0]}`;
    return home.read(`${name}/skill.zip`) && name;
  });
  assert.deepEqual([home.mode(directory), home.mode(`${directory}/skill.zip`)], [0o700, 0o600]);
  await app.quit();
  assert.deepEqual(readdirSync(home.path("tmp")), []);
});
