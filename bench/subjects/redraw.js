// Every change draws the whole page again, which has to fit into one frame.

import { codingModel, RELAY_KEY, startRelay } from "../../tests/standins/relay.js";
import { Page } from "../../tests/system/support/page.js";
import { alternate, atMost } from "../measure.js";

// Runs in the page, whose clock is too coarse for a single redraw. Choosing the tab that is shown
// already does nothing but draw it.
function timeRedraws() {
  const tab = document.querySelector('[data-tab="relay"]');
  const start = performance.now();
  for (let i = 0; i < 10; i++) tab.click();
  return { ms: (performance.now() - start) / 10 };
}

async function relayTabWith(scope, count) {
  const models = Array.from({ length: count }, (_, index) => codingModel(`model-${index}`));
  const relay = scope.own(await startRelay({ models }));
  const page = await Page.open(scope, { product: { relay_url: relay.url } });
  await page.openTab("relay");
  await page.fill('input[type="password"]', RELAY_KEY);
  await page.press("#btn-verify-key");
  await page.shows(`model-${count - 1}`, "#model-list");
  return () => page.run(timeRedraws);
}

export default async function (scope) {
  const [few, many] = await alternate(
    11,
    await relayTabWith(scope, 20),
    await relayTabWith(scope, 200),
  );
  return [
    {
      name: "script time of a redraw, 200 models",
      unit: "ms",
      value: many.ms,
      baseline: few.ms,
      baselineName: "20 models",
      target: atMost(16),
    },
  ];
}
