// The dashboard is built on the window's thread, and grows with the relay's models.

import { codingModel, manifestEntry, RELAY_KEY, startRelay } from "../../tests/standins/relay.js";
import { Harness } from "../../tests/system/support/harness.js";
import { alternate, atMost, timeCall, times } from "../measure.js";

// A program bound to a relay of `count` models, each described twice: in the list and in the
// Codex manifest.
export async function boundToModels(scope, count) {
  const ids = Array.from({ length: count }, (_, i) => `gpt-standin-${i}`);
  const limits = { context_window_tokens: 200_000, input: { text: true, image: true } };
  const relay = scope.own(
    await startRelay({
      models: ids.map((id) => codingModel(id, limits)),
      manifest: ids.map((id) => manifestEntry(id, { context_window: 200_000 })),
    }),
  );
  const app = new Harness(scope, { product: { relay_url: relay.url } });
  await app.call("verify_and_save_relay_key", { apiKey: RELAY_KEY, preferredModel: ids[0] });
  return app;
}

async function dashboardWith(scope, count) {
  const app = await boundToModels(scope, count);
  return () => timeCall(app, "get_companion_dashboard");
}

export default async function (scope) {
  const [few, many] = await alternate(
    101,
    await dashboardWith(scope, 20),
    await dashboardWith(scope, 200),
  );
  const row = { unit: "ms", value: many.ms, baseline: few.ms, baselineName: "20 models" };
  return [
    { ...row, name: "dashboard with 200 models, growth", target: times(10) },
    { ...row, name: "dashboard with 200 models, one frame", target: atMost(16) },
  ];
}
