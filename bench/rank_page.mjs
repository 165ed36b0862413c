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
// drawn as well. Prints each run and the medians beside the goal of 1 s. It never fails on
// time.

import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { Session, inPage } from "../tests/e2e/webdriver.mjs";

const kGoalMs = 1000;
const kPageTimeoutMs = 30_000;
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

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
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
} finally {
  await session.delete().catch(() => undefined);
}
