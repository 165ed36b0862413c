// Start-up benchmark of the executable beside its floor; run through bench/startup.sh,
// which gives it a desktop session of its own.
//
//   node bench/startup.mjs <path-to-korvanta> <path-to-floor> <runs> <settle-ms>
//
// The floor is korvanta_startup_floor: a bare GTK window with a WebKit view that loads the
// same built front end from the same app:// scheme and answers the page's first message,
// so that the difference is what the application itself adds to its start. Each program
// is started once to make its profile (not counted), then both are started in turn, <runs>
// times each, on that existing profile.
//
// Each run starts the program with KORVANTA_STARTUP_PROBE=1, as a normal start otherwise
// (the session's WEBKIT_DISABLE_COMPOSITING_MODE is taken out), and measures the time from
// the launch to its "[startup] first command …" line on stderr (the page's first call over
// the bridge), split by the "[startup] phase <name> <ms>" lines: from the launch to main(),
// then each phase. After the settle time, and again ten seconds after the first command, it
// sums the proportional set size (PSS) of the program and every process below it
// (WebKitWebProcess, WebKitNetworkProcess) from /proc/<pid>/smaps_rollup, then ends the
// program. Prints each run, the medians and the ratio of the two start-up times.

import { setTimeout as sleep } from "node:timers/promises";

import { Start, median, pssOfTree } from "./app_process.mjs";

const kLateReadingMs = 10_000;
const kProbeTimeoutMs = 60_000;
// Korvanta's start-up time may be at most this many times the floor's.
const kFloorRatioGoal = 1.15;

const [binary, floorBinary, runsArg, settleArg] = process.argv.slice(2);
const runs = Number(runsArg);
const settleMs = Number(settleArg);
if (!binary || !floorBinary || !Number.isInteger(runs) || runs < 1 ||
    !Number.isFinite(settleMs)) {
  console.error("usage: startup.mjs <path-to-korvanta> <path-to-floor> <runs> <settle-ms>");
  process.exit(2);
}
const programs = {
  korvanta: { name: "korvanta", path: binary },
  floor: { name: "floor", path: floorBinary },
};

// One start of `program`; `label` names it in the output. A warm-up start only makes the
// profile: it is ended after the settle time and reads no memory.
async function oneRun(program, label, { warmUp = false } = {}) {
  const start = new Start(program.path, []);
  try {
    const { command, ms: startMs, phases } = await start.firstCommand(kProbeTimeoutMs);
    const split = phases.map((p) => `${p.name} ${p.ms.toFixed(0)}`).join(", ");
    await sleep(settleMs);
    if (warmUp) {
      console.log(`${label}: first command ${command} after ${startMs.toFixed(0)} ms ` +
        `(${split}); not counted`);
      return undefined;
    }
    const early = pssOfTree(start.child.pid);
    await sleep(Math.max(0, kLateReadingMs - settleMs));
    const late = pssOfTree(start.child.pid);
    console.log(`${label}: first command ${command} after ${startMs.toFixed(0)} ms (${split}); ` +
      `PSS ${early.mib.toFixed(1)} MiB after ${settleMs} ms (${early.parts}), ` +
      `${late.mib.toFixed(1)} MiB after ${kLateReadingMs} ms (${late.parts})`);
    return { startMs, phases, pssMiB: early.mib, latePssMiB: late.mib };
  } catch (e) {
    if (start.stderr) console.error(start.stderr.slice(-4000));
    throw e;
  } finally {
    await start.end();
  }
}

// The medians of one program's runs.
function report(program, results) {
  console.log(`${program.name} start-up over ${runs} run${runs === 1 ? "" : "s"} ` +
    `(${program.path}):`);
  const medianMs = median(results.map((r) => r.startMs));
  const medianMiB = median(results.map((r) => r.pssMiB));
  const medianLateMiB = median(results.map((r) => r.latePssMiB));
  console.log(`  median time to the first command: ${medianMs.toFixed(0)} ms`);
  const names = results[0].phases.map((p) => p.name);
  const split = names.map((name) => {
    const values = results.map((r) => r.phases.find((p) => p.name === name)?.ms ?? 0);
    return `${name} ${median(values).toFixed(0)} ms`;
  });
  console.log(`  median split by phase: ${split.join(", ")}`);
  console.log(`  median PSS after ${settleMs} ms: ${medianMiB.toFixed(1)} MiB`);
  const goal = program === programs.korvanta ? " (goal: 200 MiB or less)" : "";
  console.log(`  median PSS after ${kLateReadingMs} ms: ${medianLateMiB.toFixed(1)} MiB${goal}`);
  return medianMs;
}

// One start of each first, so that every counted start finds an existing profile; then
// the two in turn, so that a change in the machine's load falls on both alike.
await oneRun(programs.korvanta, "warm-up korvanta", { warmUp: true });
await oneRun(programs.floor, "warm-up floor", { warmUp: true });
const results = { korvanta: [], floor: [] };
for (let i = 1; i <= runs; i++) {
  for (const key of ["korvanta", "floor"]) {
    results[key].push(await oneRun(programs[key], `run ${i} ${key}`));
  }
}
const korvantaMs = report(programs.korvanta, results.korvanta);
const floorMs = report(programs.floor, results.floor);
console.log(`start-up time korvanta/floor: ${(korvantaMs / floorMs).toFixed(2)} ` +
  `(goal: ${kFloorRatioGoal.toFixed(2)} or less)`);
