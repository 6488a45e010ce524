// Each file of subjects/ exports a function that takes a scope and resolves with its rows.

import { Scope } from "../tests/system/support/scope.js";

const SUBJECTS = [
  "startup",
  "dashboard",
  "refreshes",
  "redraw",
  "probe",
  "download",
  "turn",
  "fast_answer",
  "channels",
  "busy_owner",
  "owner_load",
  "flood",
  "skill_package",
];
const chosen = process.argv.slice(2);
const print = (...cells) => console.log(`| ${cells.join(" | ")} |`);

print("measure", "Orvana", "baseline", "ratio", "target (at most)", "result");
print(...Array(6).fill("---"));
for (const subject of chosen.length ? chosen : SUBJECTS) {
  const { default: measure } = await import(`./subjects/${subject}.js`);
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
