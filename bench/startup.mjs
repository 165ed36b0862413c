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

import { spawn } from "node:child_process";
import fs from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";

const kProbeLine = /^\[startup\] first command (.+)$/m;
const kPhaseLine = /^\[startup\] phase (\S+) (\d+)$/gm;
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

function parentOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "latin1");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return undefined;
  }
}

// The process and all its descendants, with their command names.
function processTree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = parentOf(entry);
    if (parent === undefined) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const tree = [];
  const pending = [root];
  while (pending.length > 0) {
    const pid = pending.pop();
    let name = "?";
    try {
      name = fs.readFileSync(`/proc/${pid}/comm`, "latin1").trim();
    } catch {
      continue;
    }
    tree.push({ pid, name });
    pending.push(...(children.get(pid) ?? []));
  }
  return tree;
}

function pssKiB(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "latin1");
  const match = rollup.match(/^Pss:\s+(\d+) kB$/m);
  if (!match) throw new Error(`no Pss line in /proc/${pid}/smaps_rollup`);
  return Number(match[1]);
}

// The PSS of the process and all below it, in MiB, with each process's share.
function pssOfTree(root) {
  let totalKiB = 0;
  const parts = [];
  for (const { pid, name } of processTree(root)) {
    const kib = pssKiB(pid);
    totalKiB += kib;
    parts.push(`${name} ${(kib / 1024).toFixed(1)}`);
  }
  return { mib: totalKiB / 1024, parts: parts.join(", ") };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

async function waitForExit(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return true;
  return Promise.race([
    new Promise((resolve) => child.once("exit", () => resolve(true))),
    sleep(ms).then(() => false),
  ]);
}

// One start of `program`; `label` names it in the output. A warm-up start only makes the
// profile: it is ended after the settle time and reads no memory.
async function oneRun(program, label, { warmUp = false } = {}) {
  const started = process.hrtime.bigint();
  const env = { ...process.env, KORVANTA_STARTUP_PROBE: "1" };
  delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
  const child = spawn(program.path, [], {
    env,
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  const probe = new Promise((resolve, reject) => {
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk) => {
      stderr += chunk;
      const match = stderr.match(kProbeLine);
      if (match) resolve({ at: process.hrtime.bigint(), command: match[1] });
    });
    child.once("exit", (code, signal) =>
      reject(new Error(`${program.name} ended (${signal ?? code}) before its first command`)));
    const late = `no "[startup] first command" line within ${kProbeTimeoutMs} ms`;
    setTimeout(() => reject(new Error(late)), kProbeTimeoutMs).unref();
  });
  try {
    const { at, command } = await probe;
    const startMs = Number(at - started) / 1e6;
    // The phases, each as its own length; what comes before main() is the rest.
    const marks = [...stderr.matchAll(kPhaseLine)].map((m) => ({ name: m[1], ms: Number(m[2]) }));
    const inMain = marks.length > 0 ? marks[marks.length - 1].ms : 0;
    const phases = [{ name: "launch", ms: Math.max(0, startMs - inMain) }];
    let previous = 0;
    for (const { name, ms } of marks) {
      phases.push({ name, ms: ms - previous });
      previous = ms;
    }
    const split = phases.map((p) => `${p.name} ${p.ms.toFixed(0)}`).join(", ");
    await sleep(settleMs);
    if (warmUp) {
      console.log(`${label}: first command ${command} after ${startMs.toFixed(0)} ms ` +
        `(${split}); not counted`);
      return undefined;
    }
    const early = pssOfTree(child.pid);
    await sleep(Math.max(0, kLateReadingMs - settleMs));
    const late = pssOfTree(child.pid);
    console.log(`${label}: first command ${command} after ${startMs.toFixed(0)} ms (${split}); ` +
      `PSS ${early.mib.toFixed(1)} MiB after ${settleMs} ms (${early.parts}), ` +
      `${late.mib.toFixed(1)} MiB after ${kLateReadingMs} ms (${late.parts})`);
    return { startMs, phases, pssMiB: early.mib, latePssMiB: late.mib };
  } catch (e) {
    if (stderr) console.error(stderr.slice(-4000));
    throw e;
  } finally {
    // Ending the application ends its WebKit processes; a last KILL if it hangs.
    const tree = processTree(child.pid).map((p) => p.pid);
    child.kill("SIGTERM");
    if (!(await waitForExit(child, 5_000))) child.kill("SIGKILL");
    for (const pid of tree) {
      for (let i = 0; i < 50 && parentOf(pid) !== undefined; i++) await sleep(100);
    }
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
