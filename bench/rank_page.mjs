// The rank tracker page on the year-long workspace, in the real application; run through
// bench/rank_page.sh, which gives it a desktop session of its own with WebKitWebDriver.
//
//   node bench/rank_page.mjs <path-to-korvanta> <database file> <keywords> <runs>
//
// The file (written by korvanta_year_workspace) becomes the application's database in the
// session's scratch home (a hard link, or a copy on another file system). A DataForSEO login
// is saved into the session's keyring, so the page shows the shell with the rank tracker, and
// a second, empty workspace is made (once) to choose from. Each run reloads the page with the
// empty workspace chosen, then chooses the year-long one in the page's workspace choice, as
// a click would, and times in the page, from the choice to the first frame drawn after the
// table holds a row per keyword; and to the frame after the visibility card's charts are
// drawn as well. Prints each run and the medians beside the goal of 1 s.
//
// Then the memory with that page open: the empty workspace is deleted again, so that the
// page shows the year-long one, and the application is started <runs> times more as a
// normal start (no automation, the probe of bench/startup.sh on, without the session's
// WEBKIT_DISABLE_COMPOSITING_MODE), which opens on the rank tracker. Once the page has been
// answered its table's data, the proportional set size (PSS) of the program and its WebKit
// processes is read two and ten seconds after the page's first command, as the start-up
// benchmark reads it. Prints each run and the medians, per process and summed, beside the
// goal of 200 MiB. It never fails on time or size.

import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { Session, inPage } from "../tests/e2e/webdriver.mjs";
import { Start, median, pssOfTree } from "./app_process.mjs";

const kGoalMs = 1000;
const kPageTimeoutMs = 30_000;
// The memory readings, after the page's first command, and the goal for the later one.
const kEarlyReadingMs = 2_000;
const kLateReadingMs = 10_000;
const kMemoryGoalMiB = 200;
const kOtherWorkspace = "Empty workspace";

const [binaryArg, fileArg, keywordsArg, runsArg] = process.argv.slice(2);
const keywords = Number(keywordsArg);
const runs = Number(runsArg);
if (!binaryArg || !fileArg || !Number.isInteger(keywords) || keywords < 1 ||
    !Number.isInteger(runs) || runs < 1) {
  console.error("usage: rank_page.mjs <path-to-korvanta> <database file> <keywords> <runs>");
  process.exit(2);
}
for (const name of ["KORVANTA_E2E_WEBDRIVER_URL", "XDG_DATA_HOME"]) {
  if (!process.env[name]) {
    console.error(`[rank-page] ${name} is not set: run this through bench/rank_page.sh`);
    process.exit(1);
  }
}
const binary = fs.realpathSync(binaryArg);
const source = fs.realpathSync(fileArg);
const dataDir = path.join(process.env.XDG_DATA_HOME, "app.korvanta.desktop");
const database = path.join(dataDir, "korvanta.sqlite3");

fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
try {
  fs.linkSync(source, database);
} catch {
  console.error("[rank-page] copying the file into the scratch home...");
  fs.copyFileSync(source, database);
}

// Polls `probe` until it gives something; on a time-out, `shown` tells what the page shows.
async function waitFor(what, probe, shown = async () => "") {
  const deadline = Date.now() + kPageTimeoutMs;
  for (;;) {
    const value = await probe();
    if (value !== undefined) return value;
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}; the page shows: ${await shown()}`);
    }
    await sleep(100);
  }
}

async function api(session, body) {
  const reply = await inPage(session, `const k = window.__KORVANTA__; ${body}`);
  if (!reply.ok) throw new Error(`${body}: ${reply.text}`);
  return reply.value;
}

// In the page: the rank tracker shows `name` chosen and its table or its empty note.
const kShows = `
  const [name] = arguments;
  const select = document.querySelector(".page-head select");
  if (!select || select.selectedOptions.length !== 1) return false;
  if (select.selectedOptions[0].textContent !== name) return false;
  return document.querySelector("table.table tbody tr") !== null ||
    [...document.querySelectorAll("p.muted")].some((p) => p.textContent.startsWith("No keywords"));`;

// In the page: chooses the workspace as the user does, then waits for the frames.
const kChoose = `
  const [id, rows] = arguments;
  const select = document.querySelector(".page-head select");
  const frame = () => new Promise((resolve) =>
    requestAnimationFrame(() => setTimeout(resolve, 0)));
  const start = performance.now();
  // React reads a choice from the element's value and its change event.
  Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(select, String(id));
  select.dispatchEvent(new Event("change", { bubbles: true }));
  let table;
  for (;;) {
    await frame();
    const drawn = document.querySelectorAll("table.table tbody tr.clickable").length;
    if (table === undefined && drawn >= rows) table = performance.now() - start;
    if (table !== undefined && document.querySelector(".card.visibility svg") !== null) {
      return { table, cards: performance.now() - start };
    }
    if (performance.now() - start > ${kPageTimeoutMs}) throw new Error("the table never filled");
  }`;

// One normal start on the rank tracker: the memory two and ten seconds after the page's
// first command, once the page has the table's rows and the visibility card's chart.
async function memoryRun(run) {
  const start = new Start(binary, []);
  try {
    const first = await start.firstCommand(kPageTimeoutMs);
    const answered = async (name) => (await start.waitForLine(
      new RegExp(`^\\[startup\\] answered ${name} `), `answer to ${name}`, kPageTimeoutMs)).ms;
    const overviewMs = await answered("rank_overview");
    const visibilityMs = await answered("rank_visibility");
    const readAt = async (ms) => {
      await sleep(Math.max(0, first.ms + ms - start.sinceLaunchMs()));
      return pssOfTree(start.child.pid);
    };
    const early = await readAt(kEarlyReadingMs);
    const late = await readAt(kLateReadingMs);
    console.log(`memory run ${run}: first command after ${first.ms.toFixed(0)} ms, the table's ` +
      `rows answered after ${overviewMs.toFixed(0)} ms, the chart's after ` +
      `${visibilityMs.toFixed(0)} ms; PSS ${early.mib.toFixed(1)} MiB after ` +
      `${kEarlyReadingMs} ms (${early.parts}), ${late.mib.toFixed(1)} MiB after ` +
      `${kLateReadingMs} ms (${late.parts})`);
    return { early, late };
  } catch (e) {
    if (start.stderr) console.error(start.stderr.slice(-4000));
    throw e;
  } finally {
    await start.end();
  }
}

// The medians of the readings at one time: the sum, then each process (by name).
function medianPss(readings) {
  const names = [...new Set(readings.flatMap((r) => r.processes.map((p) => p.name)))];
  const each = names.map((name) => {
    const of = (r) => r.processes.filter((p) => p.name === name);
    const mib = median(readings.map((r) => of(r).reduce((sum, p) => sum + p.mib, 0)));
    const anon = median(readings.map((r) => of(r).reduce((sum, p) => sum + p.anonMib, 0)));
    return `${name} ${mib.toFixed(1)} (anon ${anon.toFixed(1)})`;
  });
  return { mib: median(readings.map((r) => r.mib)), parts: each.join(", ") };
}

const session = await Session.start(process.env.KORVANTA_E2E_WEBDRIVER_URL, {
  browserName: "korvanta",
  binary,
  args: ["--automation"],
});
try {
  await session.setScriptTimeout(kPageTimeoutMs);
  await waitFor("the page's bridge", async () =>
    (await session.execute("return typeof window.__KORVANTA__ === 'object';")) ? true : undefined);
  await api(session, `await k.api.saveCredentials("bench@example.com", "bench-password");`);
  const workspaces = await api(session, "return await k.api.listWorkspaces();");
  const bench = workspaces.find((w) => w.name === "Bench");
  if (!bench) throw new Error("the file has no workspace named Bench");
  let other = workspaces.find((w) => w.name === kOtherWorkspace);
  if (!other) {
    const id = await api(session,
      `return await k.api.createWorkspace(${JSON.stringify(kOtherWorkspace)}, null);`);
    other = { id };
  }

  const results = [];
  for (let run = 1; run <= runs; run++) {
    await session.execute(`localStorage.setItem("korvanta.rankWorkspace", "${other.id}");`);
    await session.refresh();
    await waitFor("the rank tracker with the empty workspace", async () =>
      (await session.execute(kShows, [kOtherWorkspace])) ? true : undefined,
    () => session.execute("return document.body.innerText.slice(0, 600);"));
    const reply = await inPage(session, kChoose, [bench.id, keywords]);
    if (!reply.ok) throw new Error(`choosing the workspace failed: ${reply.text}`);
    const { table, cards } = reply.value;
    console.log(`run ${run}: table with ${keywords} rows drawn after ${table.toFixed(0)} ms, ` +
      `the visibility card's charts after ${cards.toFixed(0)} ms`);
    results.push({ table, cards });
  }
  // The page's calls on their own, through the bridge, as the reload makes them.
  const calls = await api(session, `
    const id = ${bench.id};
    const time = async (call) => {
      const start = performance.now();
      await call();
      return performance.now() - start;
    };
    const out = {};
    for (const [name, call] of [
      ["rank_overview", () => k.api.rankOverview(id)],
      ["list_tracked_videos", () => k.api.listTrackedVideos(id)],
      ["rank_summary", () => k.api.rankSummary(id)],
      ["rank_visibility 30", () => k.api.rankVisibility(id, 30)],
    ]) {
      const times = [];
      for (let i = 0; i < 5; i++) times.push(await time(call));
      times.sort((a, b) => a - b);
      out[name] = times[2];
    }
    return out;`);
  const tableMs = median(results.map((r) => r.table));
  const cardsMs = median(results.map((r) => r.cards));
  console.log(`rank tracker page on ${keywords} keywords over ${runs} run${runs === 1 ? "" : "s"}:`);
  console.log(`  median from choosing the workspace to the table drawn: ${tableMs.toFixed(0)} ms ` +
    `(goal: under ${kGoalMs} ms) ${tableMs < kGoalMs ? "met" : "MISSED"}`);
  console.log(`  median to the visibility card's charts drawn as well: ${cardsMs.toFixed(0)} ms`);
  console.log(`  the page's calls alone, median of 5 through the bridge: ${Object.entries(calls)
    .map(([name, ms]) => `${name} ${ms.toFixed(0)} ms`).join(", ")}`);
  // The starts below show the year-long workspace, whatever the page remembered.
  await api(session, `await k.api.deleteWorkspace(${other.id});`);
} finally {
  await session.delete().catch(() => undefined);
}

// The application that the driver started goes with the session: wait until it and its
// WebKit processes have ended, so that they share no pages with the starts below.
function sessionAppRunning() {
  const marker = `KORVANTA_E2E_SCRATCH=${process.env.KORVANTA_E2E_SCRATCH}`;
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const name = fs.readFileSync(`/proc/${entry}/comm`, "latin1").trim();
      if (name !== "korvanta" && !name.startsWith("WebKitWebProces") &&
          !name.startsWith("WebKitNetworkPr")) continue;
      if (fs.readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(marker)) {
        return true;
      }
    } catch {
      // Gone meanwhile, or not ours to read.
    }
  }
  return false;
}
for (let i = 0; i < 100 && sessionAppRunning(); i++) await sleep(100);

const memory = [];
for (let run = 1; run <= runs; run++) memory.push(await memoryRun(run));
const early = medianPss(memory.map((m) => m.early));
const late = medianPss(memory.map((m) => m.late));
console.log(`memory with the rank tracker open on ${keywords} keywords, normal start, ` +
  `median of ${runs} (MiB, PSS; anon: the processes' own heap and the like):`);
console.log(`  after ${kEarlyReadingMs} ms: ${early.mib.toFixed(1)} MiB (${early.parts})`);
console.log(`  after ${kLateReadingMs} ms: ${late.mib.toFixed(1)} MiB (${late.parts}) ` +
  `(goal: ${kMemoryGoalMiB} MiB or less) ${late.mib <= kMemoryGoalMiB ? "met" : "MISSED"}`);
