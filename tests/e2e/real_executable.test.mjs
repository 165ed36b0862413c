// End-to-end test of the real executable: WebKitWebDriver starts korvanta with
// --automation in a desktop session of its own (scripts/e2e_session), and the test talks to
// the page through the bridge's test entry `window.__KORVANTA__`, as the front end does.
//
//   scripts/e2e_session --webdriver -- node tests/e2e/real_executable.test.mjs \
//       <path-to-korvanta> <artifact-folder>
//
// Needs from the session: KORVANTA_E2E_WEBDRIVER_URL, KORVANTA_E2E_SCRATCH, XDG_DATA_HOME,
// XDG_CACHE_HOME.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { Session, inPage } from "./webdriver.mjs";

const kPageTimeoutMs = 20_000;
// WebKitGTK's own small browser, from the engine's library package.
const kMiniBrowser = fs.readdirSync("/usr/lib")
  .map((dir) => path.join("/usr/lib", dir, "webkit2gtk-4.1", "MiniBrowser"))
  .find((file) => fs.existsSync(file));
const kEventTimeoutMs = 10_000;
// How long a signal that should deliver nothing is given to show up anyway.
const kQuietMs = 1_000;

function required(name, value) {
  if (!value) {
    console.error(`[e2e] ${name} is not set: run this test through scripts/e2e_session`);
    process.exit(1);
  }
  return value;
}

const [binaryArg, artifactArg] = process.argv.slice(2);
if (!binaryArg || !artifactArg) {
  console.error("usage: real_executable.test.mjs <path-to-korvanta> <artifact-folder>");
  process.exit(2);
}
const binary = fs.realpathSync(binaryArg);
const artifactDir = path.resolve(artifactArg);
const driverUrl = required("KORVANTA_E2E_WEBDRIVER_URL", process.env.KORVANTA_E2E_WEBDRIVER_URL);
const scratch = required("KORVANTA_E2E_SCRATCH", process.env.KORVANTA_E2E_SCRATCH);
const dataHome = required("XDG_DATA_HOME", process.env.XDG_DATA_HOME);
const cacheHome = required("XDG_CACHE_HOME", process.env.XDG_CACHE_HOME);
const dataDir = path.join(dataHome, "app.korvanta.desktop");
const database = path.join(dataDir, "korvanta.sqlite3");
const webViewDataDir = path.join(dataDir, "webview");
const cacheDir = path.join(cacheHome, "app.korvanta.desktop");
const driverLog = path.join(scratch, "logs", "webdriver.log");

try {
  execFileSync("sqlite3", ["-version"], { stdio: "ignore" });
} catch {
  console.error("[e2e] the sqlite3 command is missing (bash scripts/setup installs it)");
  process.exit(1);
}

// Polls `probe` until it returns something other than undefined, or fails with `what`.
async function waitFor(what, timeoutMs, probe) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (last !== undefined) return last;
    if (Date.now() > deadline) assert.fail(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(100);
  }
}

// The korvanta processes of this session: the binary, with the session's marker in its
// environment (the driver starts it, so it is no child of this test).
function applicationPids() {
  const pids = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) !== binary) continue;
      const environ = fs.readFileSync(`/proc/${entry}/environ`, "latin1").split("\0");
      if (environ.includes(`KORVANTA_E2E_SCRATCH=${scratch}`)) pids.push(Number(entry));
    } catch {
      // Gone, or not ours to read.
    }
  }
  return pids;
}

function isRunning(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "latin1");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

// Calls `window.__KORVANTA__` in the page; see inPage for the shape of the answer.
function page(body, ...args) {
  return inPage(session, `const k = window.__KORVANTA__; ${body}`, args);
}

async function expectReply(body, ...args) {
  const settled = await page(body, ...args);
  assert.ok(settled.ok, `expected a reply, got the rejection ${JSON.stringify(settled)}`);
  return settled.value;
}

// A rejection must be the plain text itself (a string, never an Error), as the pages show it.
async function expectRejection(expectedText, body, ...args) {
  const settled = await page(body, ...args);
  assert.equal(settled.ok, false, `expected a rejection, got the reply ${JSON.stringify(settled)}`);
  assert.equal(settled.type, "string", `the rejection is a ${settled.type}, not a plain string`);
  assert.equal(settled.text, expectedText);
}

let session;
let appPid;
// The client report that the rank tracker case saved, for the last case to show.
let reportPath;
let failed = false;

// Starts the application through a new WebDriver session and finds its process.
// With `theme`, GTK's theme of that name (the web view follows a dark one).
async function startApplication(theme) {
  session = await Session.start(driverUrl, {
    browserName: "korvanta",
    binary: theme ? "/usr/bin/env" : binary,
    args: theme ? [`GTK_THEME=${theme}`, binary, "--automation"] : ["--automation"],
  });
  await session.setScriptTimeout(kPageTimeoutMs);
  const pids = await waitFor("the korvanta process", kPageTimeoutMs, () => {
    const found = applicationPids();
    return found.length > 0 ? found : undefined;
  });
  assert.equal(pids.length, 1, `expected one korvanta process, found ${pids.join(", ")}`);
  appPid = pids[0];
}

// Ends the WebDriver session and waits until the application has ended with it.
async function endApplication() {
  await session.delete();
  session = undefined;
  await waitFor("the application to end", 15_000, () => (isRunning(appPid) ? undefined : true));
}

// Waits until the view shows the application's own page, fully loaded.
function waitForAppPage() {
  return waitFor("the application's page", kPageTimeoutMs, () =>
    session
      .execute(`return document.readyState === "complete" && location.protocol === "app:";`)
      .then((ready) => (ready ? true : undefined)),
  );
}

// Keeps a screenshot of the view as `name` in the artifact folder.
async function keepScreenshot(name) {
  // WebKit takes the picture at the page's next repaint, which a still page never has:
  // keep it repainting with a change that leaves every pixel as it was.
  await session.execute(`
    const root = document.documentElement;
    window.__e2ePainting = true;
    let n = 0;
    const step = () => {
      root.style.outline = n++ % 2 ? "1px solid transparent" : "2px solid transparent";
      if (window.__e2ePainting) requestAnimationFrame(step);
      else root.style.outline = "";
    };
    requestAnimationFrame(step);`);
  let png;
  try {
    png = await session.screenshot();
  } finally {
    await session.execute("window.__e2ePainting = false;");
  }
  assert.ok(
    png.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])),
    "the screenshot is not a PNG image",
  );
  fs.mkdirSync(artifactDir, { recursive: true });
  const shot = path.join(artifactDir, name);
  fs.writeFileSync(shot, png);
  // The PNG header holds the picture's size: width and height at bytes 16 and 20.
  console.log(`[e2e] screenshot (${png.readUInt32BE(16)}×${png.readUInt32BE(20)}): ${shot}`);
}

// A case whose failure also shows the driver's and the application's output at the end.
function check(name, body) {
  it(name, async () => {
    try {
      await body();
    } catch (e) {
      failed = true;
      // What the window showed when the case failed.
      if (session) {
        const shot = `failed-${name.replace(/[^a-z0-9]+/gi, "-").slice(0, 40)}.png`;
        await keepScreenshot(shot).catch(() => undefined);
      }
      throw e;
    }
  });
}

describe("EndToEnd.RealExecutable", () => {
  before(async () => {
    failed = true;
    assert.ok(!fs.existsSync(dataDir), `the scratch profile already has ${dataDir}`);
    await startApplication();
    failed = false;
  });

  after(async () => {
    // A failed case may leave the session open; the session harness stops what remains.
    if (session) {
      await session.delete().catch((e) => console.error(`[e2e] ending the session: ${e.message}`));
    }
    if (failed) {
      // The application's output (it inherits the driver's) helps to see why.
      const log = fs.existsSync(driverLog) ? fs.readFileSync(driverLog, "utf8") : "(no log)";
      console.error(`[e2e] driver and application output (${driverLog}):\n${log.slice(-8000)}`);
    }
  });

  check("a fresh start creates the database at schema version 7 in a private folder", async () => {
    await waitFor(database, kPageTimeoutMs, () => (fs.existsSync(database) ? true : undefined));
    const mode = fs.statSync(dataDir).mode & 0o777;
    assert.equal(mode.toString(8), "700", `the data folder ${dataDir} has another mode`);
    const version = execFileSync("sqlite3", ["-readonly", database, "PRAGMA user_version;"], {
      encoding: "utf8",
    }).trim();
    assert.equal(version, "7");
  });

  check("the page shows only Loading… until the first-run card, kept as a screenshot", async () => {
    let sawLoading = false;
    const heading = await waitFor("the first-run card", kPageTimeoutMs, async () => {
      const state = await session.execute(`
        if (document.readyState !== "complete") return null;
        const root = document.getElementById("root");
        const card = document.querySelector(".onboarding h1");
        return {
          text: root ? root.innerText : "",
          heading: card ? card.textContent : null,
          sidebar: document.querySelector(".sidebar") !== null,
        };`);
      if (state === null) return undefined;
      if (state.heading === null) {
        // Before the card the page shows nothing, or "Loading…" alone.
        const text = state.text.trim();
        assert.ok(text === "" || text === "Loading…", `before the first-run card: "${text}"`);
        if (text === "Loading…") sawLoading = true;
        return undefined;
      }
      assert.equal(state.sidebar, false, "the first-run card is shown with a sidebar");
      return state.heading;
    });
    assert.equal(heading, "Welcome to Korvanta");
    console.log(`[e2e] "Loading…" ${sawLoading ? "was" : "was not"} seen before the card`);
    await keepScreenshot("shell.png");
  });

  check("api calls round-trip through the bridge", async () => {
    assert.deepEqual(await expectReply("return await k.api.listWorkspaces();"), []);

    const id = await expectReply(`return await k.api.createWorkspace("Demo", "");`);
    assert.equal(typeof id, "number");
    const workspaces = await expectReply("return await k.api.listWorkspaces();");
    assert.equal(workspaces.length, 1);
    assert.equal(workspaces[0].id, id);
    assert.equal(workspaces[0].name, "Demo");
    assert.ok("channel_url" in workspaces[0], "the workspace has no channel_url member");
    assert.equal(workspaces[0].channel_url, null);

    await expectRejection("Price must be 0 or more", `return await k.api.setPrice("x", -1);`);

    const summary = await expectReply("return await k.api.costSummary();");
    assert.ok(summary !== null && typeof summary === "object" && !Array.isArray(summary),
      `costSummary replied ${JSON.stringify(summary)}`);
    for (const member of ["this_month_usd", "all_time_usd", "by_endpoint", "by_workspace"]) {
      assert.ok(member in summary, `costSummary has no ${member}: ${JSON.stringify(summary)}`);
    }
  });

  check("an unknown command and a plugin operation off the allow-list are refused", async () => {
    await expectRejection("Command no_such_command not found",
      `return await k.invoke("no_such_command");`);
    await expectRejection("Command plugin:fs|read_file not allowed by ACL",
      `return await k.invoke("plugin:fs|read_file", { path: "/etc/passwd" });`);
  });

  // The fake DataForSEO of the session finishes a posted task 1.5 s later, and the
  // scheduler's pause is one second under automation: a standard check posted now is
  // collected by a scheduler pass, which emits "ranks-updated".
  async function checkThroughTheScheduler(workspaceId, keyword) {
    await expectReply(`await k.api.addKeywords(${workspaceId}, [${JSON.stringify(keyword)}], 2840, "en");`);
    const posted = await expectReply(`return await k.api.runChecks(${workspaceId}, "standard");`);
    assert.ok(posted.queued >= 1, `runChecks queued nothing: ${JSON.stringify(posted)}`);
  }

  check("ranks-updated from a scheduler pass reaches a listener, none after unlisten or a reload", async () => {
    const login = required("KORVANTA_E2E_DATAFORSEO_LOGIN", process.env.KORVANTA_E2E_DATAFORSEO_LOGIN);
    const password = required("KORVANTA_E2E_DATAFORSEO_PASSWORD",
      process.env.KORVANTA_E2E_DATAFORSEO_PASSWORD);
    // Only the checks this test posts: the scheduler posts none of its own.
    await expectReply("await k.api.setAutoCheck(false);");
    await expectReply(`await k.api.saveCredentials(${JSON.stringify(login)}, ${JSON.stringify(password)});`);
    try {
      const workspaceId = await expectReply(`return await k.api.createWorkspace("Events", "");`);
      const name = await expectReply(`
        window.__e2eFirst = [];
        window.__e2eUnlistenFirst = await k.listen(k.RANKS_UPDATED, (e) => window.__e2eFirst.push(e));
        return k.RANKS_UPDATED;`);
      assert.equal(name, "ranks-updated");

      await checkThroughTheScheduler(workspaceId, "first keyword");
      const events = await waitFor("ranks-updated from the scheduler", kEventTimeoutMs, async () => {
        const got = await session.execute("return window.__e2eFirst;");
        return got.length > 0 ? got : undefined;
      });
      assert.equal(events[0].event, "ranks-updated");
      assert.equal(typeof events[0].id, "number");
      assert.equal(events[0].payload, null);

      // A second listener shows that the next event was delivered at all.
      await expectReply(`
        await window.__e2eUnlistenFirst();
        window.__e2eFirstCount = window.__e2eFirst.length;
        window.__e2eSecond = [];
        window.__e2eUnlistenSecond =
          await k.listen(k.RANKS_UPDATED, (e) => window.__e2eSecond.push(e));`);
      await checkThroughTheScheduler(workspaceId, "second keyword");
      await waitFor("ranks-updated on the second listener", kEventTimeoutMs, async () => {
        const count = await session.execute("return window.__e2eSecond.length;");
        return count > 0 ? count : undefined;
      });
      await sleep(kQuietMs);
      assert.equal(await session.execute("return window.__e2eFirst.length === window.__e2eFirstCount;"),
        true, "the unlistened handler still received ranks-updated");

      // A reloaded page numbers its callbacks from 1 again: the subscription of the page
      // before must reach none of them.
      await session.refresh();
      await waitForAppPage();
      await expectReply(`
        window.__e2eStray = [];
        for (let i = 0; i < 50; i++) k.transformCallback((v) => window.__e2eStray.push(v));
        window.__e2eThird = [];
        await k.listen(k.RANKS_UPDATED, (e) => window.__e2eThird.push(e));`);
      await checkThroughTheScheduler(workspaceId, "third keyword");
      await waitFor("ranks-updated after the reload", kEventTimeoutMs, async () => {
        const count = await session.execute("return window.__e2eThird.length;");
        return count > 0 ? count : undefined;
      });
      await sleep(kQuietMs);
      assert.deepEqual(await session.execute("return window.__e2eStray;"), [],
        "a subscription of the page before the reload reached a callback of the new page");
    } finally {
      await expectReply("await k.api.clearCredentials();");
    }
  });

  check("a rank change collected by the scheduler reaches the notification daemon", async () => {
    const login = process.env.KORVANTA_E2E_DATAFORSEO_LOGIN;
    const password = process.env.KORVANTA_E2E_DATAFORSEO_PASSWORD;
    const itemsFile = required("KORVANTA_E2E_DATAFORSEO_ITEMS",
      process.env.KORVANTA_E2E_DATAFORSEO_ITEMS);
    // Every notification sent on the session's bus.
    const monitor = spawn("dbus-monitor",
      ["--session", "interface='org.freedesktop.Notifications',member='Notify'"],
      { stdio: ["ignore", "pipe", "inherit"] });
    let seen = "";
    monitor.stdout.setEncoding("utf8");
    monitor.stdout.on("data", (chunk) => { seen += chunk; });
    await expectReply(`
      await k.api.setAutoCheck(false);
      await k.api.setNotifyRankChanges(true);
      await k.api.saveCredentials(${JSON.stringify(login)}, ${JSON.stringify(password)});`);
    try {
      const workspaceId = await expectReply(`
        window.__e2eNotify = 0;
        window.__e2eUnlistenNotify = await k.listen(k.RANKS_UPDATED, () => window.__e2eNotify++);
        return await k.api.createWorkspace("Notify", "");`);
      // The own video is the eighth of ten results, then no longer among five.
      await expectReply(`await k.api.addTrackedVideo(${workspaceId}, "v0000000008", true);`);
      fs.writeFileSync(itemsFile, "10");
      await checkThroughTheScheduler(workspaceId, "notify keyword");
      await waitFor("the first check collected", kEventTimeoutMs, async () =>
        (await session.execute("return window.__e2eNotify;")) > 0 ? true : undefined);
      assert.ok(!seen.includes("notify keyword"), `notified before any change:\n${seen}`);

      fs.writeFileSync(itemsFile, "5");
      const posted = await expectReply(`return await k.api.runChecks(${workspaceId}, "standard");`);
      assert.equal(posted.queued, 1, `runChecks: ${JSON.stringify(posted)}`);
      await waitFor("the notification at the daemon", 15_000, async () =>
        seen.includes("notify keyword") ? true : undefined);
      assert.match(seen, /string "Ranking change"/);
      assert.match(seen, /notify keyword.*dropped out of the results \(was #\d+\)/);
      await expectReply("await window.__e2eUnlistenNotify();");
    } finally {
      monitor.kill();
      fs.writeFileSync(itemsFile, "10");
      await expectReply("await k.api.clearCredentials();");
    }
  });

  check("the application still answers after its script engine has collected garbage", async () => {
    // Large replies in a loop fill the application's own script heap (each reply is a
    // string value made in the application's process), so its garbage collector runs,
    // stopping and resuming the application's threads.
    const workspaceId = await expectReply(`return await k.api.createWorkspace("Heap", "");`);
    const keywords = Array.from({ length: 500 }, (_, i) => `heap keyword ${i} ${"x".repeat(60)}`);
    await expectReply(`await k.api.addKeywords(${workspaceId}, ${JSON.stringify(keywords)}, 2840, "en");`);
    const started = Date.now();
    let total = 0;
    for (let batch = 0; batch < 4; batch++) {
      total += await expectReply(`
        let total = 0;
        for (let round = 0; round < 50; round++) {
          total += JSON.stringify(await k.api.rankOverview(${workspaceId})).length;
        }
        return total;`);
    }
    console.log(`[e2e] ${Math.round(total / 1048576)} MiB of replies in ${Date.now() - started} ms`);
    assert.deepEqual(await expectReply("return (await k.api.listWorkspaces()).length > 0;"), true);
  });

  check("plugin:app|version replies 0.2.3", async () => {
    assert.equal(await expectReply(`return await k.invoke("plugin:app|version");`), "0.2.3");
  });

  check("local storage written by the page is still there after a restart", async () => {
    const id = await expectReply(`
      const id = await k.api.createWorkspace("Kept", "");
      localStorage.setItem("korvanta.rankWorkspace", String(id));
      return id;`);
    const firstPid = appPid;
    await endApplication();
    await startApplication();
    assert.notEqual(appPid, firstPid, "the application was not started again");
    await waitForAppPage();
    const kept = await session.execute(`return localStorage.getItem("korvanta.rankWorkspace");`);
    assert.equal(kept, String(id));
  });

  check("with a saved login the page shows the shell's sidebar, kept as a screenshot", async () => {
    await waitForAppPage();
    await expectReply(`await k.api.saveCredentials("login@example.com", "secret");`);
    try {
      await session.refresh();
      const sidebar = await waitFor("the shell's sidebar", kPageTimeoutMs, async () => {
        const state = await session.execute(`
          if (document.readyState !== "complete") return null;
          const aside = document.querySelector(".shell aside.sidebar");
          if (aside === null) return null;
          const brand = aside.querySelector(".brand");
          return {
            brand: brand ? brand.textContent : null,
            nav: [...aside.querySelectorAll("nav button")].map((b) => b.textContent),
            active: [...aside.querySelectorAll("nav button.nav.active")].map((b) => b.textContent),
            firstRun: document.querySelector(".onboarding") !== null,
          };`);
        return state === null ? undefined : state;
      });
      assert.equal(sidebar.brand, "Korvanta");
      assert.deepEqual(sidebar.nav, [
        "Rank tracker",
        "Keyword ideas",
        "Keyword explorer",
        "Video audit",
        "YouTube search",
        "Workspaces",
        "API costs",
        "Setup",
        "Help",
      ]);
      assert.deepEqual(sidebar.active, ["Rank tracker"]);
      assert.equal(sidebar.firstRun, false, "the first-run card is shown with the shell");
      assert.equal(await expectReply("return await k.api.hasCredentials();"), true);
      await keepScreenshot("shell-sidebar.png");
    } finally {
      await expectReply("await k.api.clearCredentials();");
    }
    assert.equal(await expectReply("return await k.api.hasCredentials();"), false);
  });

  // Waits until `script` (run in the page) returns something other than null or undefined.
  function waitInPage(what, script, timeoutMs = kPageTimeoutMs) {
    return waitFor(what, timeoutMs, async () => {
      const value = await session.execute(script);
      return value === null ? undefined : value;
    });
  }

  const button = (text) => `//button[starts-with(normalize-space(), ${JSON.stringify(text)})]`;

  check("first run: a wrong password shows the provider's message, the right one connects", async () => {
    const login = process.env.KORVANTA_E2E_DATAFORSEO_LOGIN;
    const password = process.env.KORVANTA_E2E_DATAFORSEO_PASSWORD;
    await session.refresh();
    await waitInPage("the first-run card", `return document.querySelector(".onboarding form") && true;`);
    await session.type(".onboarding input[type=text]", login);
    await session.type(".onboarding input[type=password]", "not-the-password");
    await session.click(button("Connect & test"));
    const message = await waitInPage("the connection error",
      `const e = document.querySelector(".onboarding p.error"); return e && e.textContent;`);
    assert.match(message, /Login or password is wrong/);
    assert.equal(await expectReply("return await k.api.hasCredentials();"), false,
      "a login that failed its test is kept");
    await keepScreenshot("setup-wrong-password.png");

    await session.type(".onboarding input[type=password]", password);
    await session.click(button("Connect & test"));
    const connected = await waitInPage("the connection result",
      `const e = document.querySelector(".onboarding .success strong"); return e && e.textContent;`);
    assert.equal(connected, `Connected as ${login}`);
    await keepScreenshot("setup-connected.png");
    await session.click(button("Continue"));
    await waitInPage("the shell", `return document.querySelector(".shell aside.sidebar") && true;`);
  });

  check("rank tracking in the window: workspace, keywords, a standard check, detail, report and CSV", async () => {
    await expectReply("await k.api.setAutoCheck(false);");
    fs.writeFileSync(process.env.KORVANTA_E2E_DATAFORSEO_ITEMS, "10");
    // A workspace whose channel is the fake's third result.
    await session.click(`//aside//nav//button[normalize-space()="Workspaces"]`);
    await session.type(`input[placeholder="Client or channel name"]`, "Bakery");
    await session.type(`form.toolbar input.grow`, "https://www.youtube.com/@channel3");
    await session.click(button("Add workspace"));
    await waitInPage("the new workspace", `
      const cells = [...document.querySelectorAll("table.table tbody td.title")];
      return cells.some((c) => c.textContent.includes("Bakery")) || null;`);
    await keepScreenshot("workspaces.png");

    await session.click(`//aside//nav//button[normalize-space()="Rank tracker"]`);
    await waitInPage("the workspace choice", `
      const select = document.querySelector(".page-head select");
      const option = select && [...select.options].find((o) => o.textContent.includes("Bakery"));
      if (!option) return null;
      if (select.value !== option.value) {
        const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
        set.call(select, option.value);
        select.dispatchEvent(new Event("change", { bubbles: true }));
      }
      return true;`);
    await waitInPage("the keyword form", `return document.querySelector("form#add-keywords textarea") && true;`);
    for (const [count, keyword] of [[1, "bread recipe"], [2, "sourdough starter"]]) {
      await session.type("form#add-keywords textarea", keyword);
      await session.click(`//form[@id="add-keywords"]//button[normalize-space()="Add"]`);
      await waitInPage(`${count} keyword rows`, `
        return document.querySelectorAll("table.table tbody tr.clickable").length === ${count} || null;`);
    }
    await session.type(`#competitor-channels input[placeholder="Channel link or @handle"]`, "@channel5");
    await session.click(`//*[@id="competitor-channels"]//button[normalize-space()="Add"]`);
    await waitInPage("the competitor", `
      return document.querySelector("#competitor-channels ul.plain li a.mono") && true;`);

    await session.click("button#check-all");
    const notice = await waitInPage("the queued notice",
      `const n = document.querySelector("p.notice"); return n && n.textContent;`);
    assert.match(notice, /^2 queued/);
    // The fake finishes the tasks 1.5 s later; a scheduler pass collects them and the page
    // reloads on "ranks-updated".
    const ranks = await waitInPage("the ranks in the table", `
      const rows = [...document.querySelectorAll("table.table tbody tr.clickable")];
      const ranks = rows.map((r) => r.querySelectorAll("td")[2]?.textContent.trim());
      return ranks.length === 2 && ranks.every((t) => t && t.startsWith("#")) ? ranks : null;`,
      30_000);
    // The channel item comes first: the third video is the fourth result.
    assert.deepEqual(ranks, ["#4", "#4"]);
    await keepScreenshot("rank-tracker.png");

    // A live check answers at once.
    await session.click(button("Live"));
    const live = await waitInPage("the live check's notice", `
      const n = document.querySelector("p.notice");
      return n && n.textContent.includes("checked") ? n.textContent : null;`);
    assert.match(live, /^2 checked/);

    // The daily checks switch is the auto_check setting.
    await session.click("label.inline input[type=checkbox]");
    await waitFor("the daily checks switched on", kPageTimeoutMs, async () =>
      (await expectReply("return await k.api.getAutoCheck();")) === true ? true : undefined);
    await session.click("label.inline input[type=checkbox]");
    await waitFor("the daily checks switched off", kPageTimeoutMs, async () =>
      (await expectReply("return await k.api.getAutoCheck();")) === false ? true : undefined);

    // The visibility card reads each period it is given.
    for (const days of ["90", "365", "30"]) {
      await waitInPage(`the visibility card for ${days} days`, `
        const select = document.querySelector('.card.visibility select[aria-label="Chart period"]');
        if (!select) return null;
        const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
        set.call(select, ${JSON.stringify(days)});
        select.dispatchEvent(new Event("change", { bubbles: true }));
        return true;`);
      await waitInPage(`the visibility card settled on ${days} days`, `
        const card = document.querySelector(".card.visibility");
        return card && !card.querySelector(".error") && card.querySelector("select").value === ${JSON.stringify(days)} || null;`);
    }

    await session.click("table.table tbody tr.clickable td");
    await waitInPage("the keyword detail", `
      return document.querySelector('tr.detail-row svg[aria-label="Rank history, lower is better"]') && true;`);
    await keepScreenshot("keyword-detail.png");

    const downloads = path.join(process.env.HOME, "Downloads");
    await session.click(button("Export CSV"));
    await waitInPage("the CSV notice", `
      const n = [...document.querySelectorAll(".notice")].find((e) => e.textContent.includes("rank history"));
      return n ? n.textContent : null;`);
    // "Show file" asks the desktop's file manager over D-Bus to show the saved file.
    const monitor = spawn("dbus-monitor",
      ["--session", "interface='org.freedesktop.FileManager1',member='ShowItems'"],
      { stdio: ["ignore", "pipe", "inherit"] });
    let calls = "";
    monitor.stdout.setEncoding("utf8");
    monitor.stdout.on("data", (chunk) => { calls += chunk; });
    try {
      await sleep(500);  // the monitor is listening
      await session.click(`//*[contains(@class, "notice")][contains(., "rank history")]//button[normalize-space()="Show file"]`);
      await waitFor("the file manager call", kPageTimeoutMs, async () =>
        /file:\/\/.*Korvanta-Bakery-rankings-.*\.csv/.test(calls) ? true : undefined);
    } finally {
      monitor.kill();
    }
    await session.click(button("Client report"));
    const files = await waitFor("the report and the CSV in Downloads", kPageTimeoutMs, () => {
      const names = fs.readdirSync(downloads);
      const report = names.find((n) => /^Korvanta-report-Bakery-.*\.html$/.test(n));
      const csv = names.find((n) => /^Korvanta-Bakery-rankings-.*\.csv$/.test(n));
      return report && csv ? { report, csv } : undefined;
    });
    const csv = fs.readFileSync(path.join(downloads, files.csv), "utf8");
    assert.match(csv, /bread recipe/);
    await keepScreenshot("rank-tracker-files.png");

    reportPath = path.join(downloads, files.report);
    assert.match(fs.readFileSync(reportPath, "utf8"), /Bakery/);
  });

  check("ending the session ends the application, with no sanitizer report", async () => {
    await endApplication();
    const log = fs.readFileSync(driverLog, "utf8");
    const report = log.match(/^.*(ERROR: AddressSanitizer|runtime error:).*$/m);
    assert.ok(report === null, `sanitizer report in ${driverLog}: ${report && report[0]}`);
  });

  check("WebKit keeps its data and caches in the application's own folders", async () => {
    assert.equal(session, undefined, "the application is still running");
    for (const home of [dataHome, cacheHome]) {
      const entries = fs.readdirSync(home);
      assert.ok(!entries.includes("korvanta"), `${home} holds korvanta: ${entries.join(", ")}`);
    }
    for (const dir of [webViewDataDir, cacheDir]) {
      assert.ok(fs.statSync(dir).isDirectory(), `${dir} is not a folder`);
      const mode = fs.statSync(dir).mode & 0o777;
      assert.equal(mode.toString(8), "700", `the folder ${dir} has another mode`);
    }
    const kept = fs.readdirSync(webViewDataDir, { recursive: true });
    assert.ok(kept.length > 0, `WebKit kept nothing in ${webViewDataDir}`);
    console.log(`[e2e] ${webViewDataDir}: ${kept.join(", ")}`);
  });

  check("the rank tracker in a dark desktop theme, kept as a screenshot", async () => {
    await startApplication("Adwaita-dark");
    try {
      await waitForAppPage();
      const login = process.env.KORVANTA_E2E_DATAFORSEO_LOGIN;
      const password = process.env.KORVANTA_E2E_DATAFORSEO_PASSWORD;
      await expectReply(`await k.api.saveCredentials(${JSON.stringify(login)}, ${JSON.stringify(password)});`);
      await session.refresh();
      await waitInPage("the ranks in the table", `
        const rows = [...document.querySelectorAll("table.table tbody tr.clickable")];
        return rows.length > 0 && rows.every((r) => r.querySelectorAll("td")[2]?.textContent.startsWith("#")) || null;`);
      const dark = await session.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`);
      assert.equal(dark, true, "the page does not follow the dark desktop theme");
      await keepScreenshot("rank-tracker-dark.png");
      await expectReply("await k.api.clearCredentials();");
    } finally {
      await endApplication();
    }
  });

  check("the client report renders in WebKit's own browser, kept as a screenshot", async () => {
    assert.ok(reportPath, "the rank tracker case saved no report");
    assert.ok(kMiniBrowser, "WebKitGTK's MiniBrowser is missing");
    // The report is a page of its own, opened by the user's browser: here WebKit's
    // MiniBrowser, the same engine as the application's view.
    session = await Session.start(driverUrl, {
      browserName: "MiniBrowser",
      binary: kMiniBrowser,
      args: ["--automation"],
    });
    try {
      await session.navigate(`file://${reportPath}`);
      const title = await session.execute("return document.querySelector('h1')?.textContent ?? null;");
      assert.match(title ?? "", /Bakery/);
      await keepScreenshot("client-report.png");
    } finally {
      await session.delete();
      session = undefined;
    }
  });
});
