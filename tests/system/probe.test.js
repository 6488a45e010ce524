import assert from "node:assert/strict";
import { unusedPort } from "../standins/loopback.js";
import { answer, startRelay } from "../standins/relay.js";
import { Harness } from "./support/harness.js";
import { Home, SETTINGS } from "./support/home.js";
import { scopedTest } from "./support/scope.js";
import { waitFor } from "./support/wait.js";

async function start(scope, manifestRoute, env) {
  const official = scope.own(await startRelay());
  const publisher = scope.own(await startRelay({ routes: { health: manifestRoute } }));
  const home = new Home(scope);
  home.write(SETTINGS, JSON.stringify({ manifest_url: `${publisher.origin}/health` }));
  return { official, app: new Harness(scope, { home, product: { relay_url: official.url }, env }) };
}

const closedOrigin = async () => `http://127.0.0.1:${await unusedPort()}`;

scopedTest(
  "every line is judged and ranked, and the manifest's can then be chosen",
  async (scope) => {
    const line = async (routes) => scope.own(await startRelay({ routes })).origin;
    const endpoints = [
      { id: "dead", url: await closedOrigin() },
      { id: "skipped", url: "ftp://example.com" },
      { id: "with-a-password", url: (await line({})).replace("//", "//user:s3cret@") },
      { id: "with-a-user", url: (await line({})).replace("//", "//user@") },
      { id: " ", url: await line({}) },
      { id: "locked", url: await line({ health: answer(401) }) },
      { id: "no-health-page", url: await line({ health: answer(404) }) },
      { id: "nothing", url: await line({ health: answer(404), models: answer(500) }) },
      { id: "gateway", url: `${await line({ models: answer(502) })}/v1` },
      {
        id: "moved",
        url: await line({ health: answer(302, "", { location: `${await line({})}/health` }) }),
      },
    ];
    const { official, app } = await start(scope, answer(200, { endpoints }));
    const settings = app.home.read(SETTINGS);

    const summary = await app.call("probe_endpoints");
    const { results } = summary;
    assert.deepEqual(
      Object.fromEntries(results.map((r) => [r.id, [r.healthy, r.status_code, r.error]])),
      {
        "official-direct-main": [true, 401, null],
        "remote-5": [true, 200, null],
        "no-health-page": [true, 401, null],
        moved: [true, 200, null],
        locked: [false, 401, "服务返回异常状态码 401"],
        nothing: [false, 404, "服务返回异常状态码 404"],
        gateway: [false, 502, "中转网关返回异常状态码 502"],
        dead: [false, null, "无法连接节点，请检查网络或切换备用线路"],
      },
    );
    const rank = (r) => (r.healthy ? 0 : 1e6) + (r.rtt_ms ?? 1e6);
    assert.deepEqual(
      results,
      [...results].sort((a, b) => rank(a) - rank(b)),
    );
    assert.equal(summary.best_endpoint_id, results[0].id);
    assert.equal(results.find((r) => r.id === "remote-5").name, "动态直连节点 5");
    assert.match(summary.checked_at, /^\d\d:\d\d:\d\d UTC$/);
    assert.ok(!JSON.stringify(summary).includes(`${official.origin}"`));
    assert.ok(!JSON.stringify(summary).includes("s3cret"));
    assert.equal(app.home.read(SETTINGS), settings);

    assert.equal(await app.refusal("switch_endpoint", { id: "moved" }), undefined);
    for (const url of ["http://user:s3cret@127.0.0.1:9", "https://user@example.com/v1"]) {
      const refusal = await app.refusal("set_custom_endpoint", { url });
      assert.equal(refusal, "节点地址格式无效，请输入完整 URL", url);
    }
    await app.call("set_custom_endpoint");
    assert.equal(await app.refusal("switch_endpoint", { id: "moved" }), "指定的线路节点不存在");
  },
);

scopedTest(
  "a custom endpoint set while the manifest is awaited stays in the list",
  async (scope) => {
    let release;
    const { app } = await start(scope, (...exchange) => {
      release = () => answer(200, "not a manifest")(...exchange);
    });
    const probing = app.call("probe_endpoints");
    await waitFor("the manifest request", () => release);
    await app.call("set_custom_endpoint", { url: await closedOrigin() });
    release();
    await probing;
    const { endpoints } = await app.call("get_launcher_state");
    assert.deepEqual(
      endpoints.map(({ id }) => id),
      ["custom-private", "official-direct-main"],
    );
  },
);

scopedTest("the system's proxy is used only when the user has asked for it", async (scope) => {
  const { app } = await start(scope, answer(404), { http_proxy: await closedOrigin() });
  assert.equal((await app.call("probe_endpoints")).best_endpoint_id, "official-direct-main");
  await app.call("set_no_proxy", { enabled: false });
  assert.equal((await app.call("probe_endpoints")).best_endpoint_id, null);
});
