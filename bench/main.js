// Each file of subjects/ exports a function that takes a scope and resolves with its rows.

import { readdirSync } from "node:fs";
import { Scope } from "../tests/system/support/scope.js";

const directory = new URL("subjects/", import.meta.url);
const chosen = process.argv.slice(2).map((subject) => `${subject}.js`);
const print = (...cells) => console.log(`| ${cells.join(" | ")} |`);

print("measure", "Orvana", "baseline", "ratio", "target (at most)", "result");
print(...Array(6).fill("---"));
for (const file of chosen.length ? chosen : readdirSync(directory)) {
  const { default: measure } = await import(new URL(file, directory));
  for (const { name, unit, value, baseline, baselineName, target } of await Scope.run(measure)) {
    print(
      name,
      `${value.toFixed(1)} ${unit}`,
      `${baseline.toFixed(1)} ${unit} (${baselineName})`,
      (value / baseline).toFixed(2),
      target.text,
      value <= target.limit(baseline) ? "met" : "MISSED",
    );
  }
}
