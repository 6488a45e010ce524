// Endpoints are probed side by side, so many take about as long as one.

import { answer, startRelay } from "../../tests/standins/relay.js";
import { Harness } from "../../tests/system/support/harness.js";
import { Home, SETTINGS } from "../../tests/system/support/home.js";
import { alternate, timeCall, times } from "../measure.js";

// The first line is the built-in one; a manifest lists the others.
async function probeOf(scope, count) {
  const start = async (options) => scope.own(await startRelay(options));
  const [official, ...others] = await Promise.all(
    Array.from({ length: count }, () => start({ delay: 200 })),
  );
  const manifest = others.map(({ origin }) => ({ url: origin }));
  const publisher = await start({ routes: { health: answer(200, manifest) } });
  const home = new Home(scope);
  home.write(SETTINGS, JSON.stringify({ manifest_url: `${publisher.origin}/health` }));
  const app = new Harness(scope, { home, product: { relay_url: official.url } });

  const { results } = await app.call("probe_endpoints");
  if (results.filter(({ healthy }) => healthy).length !== count) throw new Error("a line is down");
  return () => timeCall(app, "probe_endpoints");
}

export default async function (scope) {
  const [one, twenty] = await alternate(9, await probeOf(scope, 1), await probeOf(scope, 20));
  return [
    {
      name: "probing 20 endpoints of 200 ms",
      unit: "ms",
      value: twenty.ms,
      baseline: one.ms,
      baselineName: "one endpoint",
      target: times(1.2),
    },
  ];
}
