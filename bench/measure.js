import { readFileSync } from "node:fs";

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

/**
 * Runs the contestants in turn, round after round, so that the machine's moods hit them alike. Each
 * resolves with an object of figures; the result has their medians. The first round only warms up.
 */
export async function alternate(rounds, ...contestants) {
  const samples = contestants.map(() => []);
  for (let round = 0; round <= rounds; round++) {
    for (const [i, contestant] of contestants.entries()) {
      const figures = await contestant();
      if (round > 0) samples[i].push(figures);
    }
  }
  return samples.map((all) =>
    Object.fromEntries(Object.keys(all[0]).map((key) => [key, median(all.map((f) => f[key]))])),
  );
}

/** From sending a call to the harness until its whole reply has arrived. */
export async function timeCall(app, command) {
  const start = performance.now();
  const reply = await app.send(command);
  if ("error" in reply) throw new Error(reply.error);
  return { ms: reply.arrivedAt - start };
}

/** In MiB: what a process has resident ("VmRSS"), or the most that it ever had ("VmHWM"). */
export function memoryOf(pid, figure) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(status.match(new RegExp(`${figure}:\\s*(\\d+)`))[1]) / 1024;
}

// Targets. Each gives the largest value that meets it, from the baseline.
export const times = (factor) => ({ text: `${factor} x baseline`, limit: (base) => factor * base });
export const plus = (extra) => ({ text: `baseline + ${extra}`, limit: (base) => base + extra });
export const atMost = (limit) => ({ text: `${limit}`, limit: () => limit });
/**
 * `factor` times the share of the baseline that a floor takes in the same run, for a baseline that
 * no program could come near in every run: how near the floor itself comes swings with the machine.
 */
export const timesFloor = (factor, share) => ({
  text: `${(factor * share).toFixed(2)} x baseline (${factor} x the floor's ${share.toFixed(2)})`,
  limit: (base) => factor * share * base,
});
