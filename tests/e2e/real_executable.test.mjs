// End-to-end test of the real executable: WebKitWebDriver starts korvanta with
// --automation in a desktop session of its own (scripts/e2e_session), and the test talks to
// the page through the bridge's test entry `window.__KORVANTA__`, as the front end does.
// The shared helpers are in harness.mjs.
//
//   scripts/e2e_session --webdriver --fake-dataforseo PROGRAM -- \
//       node tests/e2e/real_executable.test.mjs <path-to-korvanta> <artifact-folder>

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import {
  appPid,
  button,
  cacheDir,
  cacheHome,
  check,
  choose,
  database,
  dataDir,
  dataHome,
  downloads,
  driverLog,
  endApplication,
  endSession,
  expectRejection,
  expectReply,
  flow,
  kEventTimeoutMs,
  keepScreenshot,
  kMiniBrowser,
  kPageTimeoutMs,
  kQuietMs,
  navEntry,
  required,
  sanitizerReport,
  session,
  setDataForSeoItems,
  startApplication,
  startBrowser,
  waitFor,
  waitForAppPage,
  waitInPage,
  watchBus,
  webViewDataDir,
} from "./harness.mjs";

try {
  execFileSync("sqlite3", ["-version"], { stdio: "ignore" });
} catch {
  console.error("[e2e] the sqlite3 command is missing (bash scripts/setup installs it)");
  process.exit(1);
}

// The client report that the rank tracker case saved, for the last case to show.
let reportPath;

flow("EndToEnd.RealExecutable", () => {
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
    // Every notification sent on the session's bus.
    const monitor = watchBus("interface='org.freedesktop.Notifications',member='Notify'");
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
      await setDataForSeoItems(10);
      await checkThroughTheScheduler(workspaceId, "notify keyword");
      await waitFor("the first check collected", kEventTimeoutMs, async () =>
        (await session.execute("return window.__e2eNotify;")) > 0 ? true : undefined);
      assert.ok(!monitor.text().includes("notify keyword"),
        `notified before any change:\n${monitor.text()}`);

      await setDataForSeoItems(5);
      const posted = await expectReply(`return await k.api.runChecks(${workspaceId}, "standard");`);
      assert.equal(posted.queued, 1, `runChecks: ${JSON.stringify(posted)}`);
      await waitFor("the notification at the daemon", 15_000, async () =>
        monitor.text().includes("notify keyword") ? true : undefined);
      assert.match(monitor.text(), /string "Ranking change"/);
      assert.match(monitor.text(), /notify keyword.*dropped out of the results \(was #\d+\)/);
      await expectReply("await window.__e2eUnlistenNotify();");
    } finally {
      monitor.stop();
      await setDataForSeoItems(10);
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
    await setDataForSeoItems(10);
    // A workspace whose channel is the fake's third result.
    await session.click(navEntry("Workspaces"));
    await session.type(`input[placeholder="Client or channel name"]`, "Bakery");
    await session.type(`form.toolbar input.grow`, "https://www.youtube.com/@channel3");
    await session.click(button("Add workspace"));
    await waitInPage("the new workspace", `
      const cells = [...document.querySelectorAll("table.table tbody td.title")];
      return cells.some((c) => c.textContent.includes("Bakery")) || null;`);
    // What was typed is what was stored: the own ranks below depend on this link.
    const bakery = (await expectReply("return await k.api.listWorkspaces();"))
      .find((w) => w.name === "Bakery");
    assert.equal(bakery?.channel_url, "https://www.youtube.com/@channel3");
    await keepScreenshot("workspaces.png");

    await session.click(navEntry("Rank tracker"));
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
      await choose('.card.visibility select[aria-label="Chart period"]', days);
      await waitInPage(`the visibility card settled on ${days} days`, `
        const card = document.querySelector(".card.visibility");
        return card && !card.querySelector(".error") && card.querySelector("select").value === ${JSON.stringify(days)} || null;`);
    }

    await session.click("table.table tbody tr.clickable td");
    await waitInPage("the keyword detail", `
      return document.querySelector('tr.detail-row svg[aria-label="Rank history, lower is better"]') && true;`);
    await keepScreenshot("keyword-detail.png");

    await session.click(button("Export CSV"));
    await waitInPage("the CSV notice", `
      const n = [...document.querySelectorAll(".notice")].find((e) => e.textContent.includes("rank history"));
      return n ? n.textContent : null;`);
    // "Show file" asks the desktop's file manager over D-Bus to show the saved file.
    const monitor = watchBus("interface='org.freedesktop.FileManager1',member='ShowItems'");
    try {
      await monitor.ready;
      await session.click(`//*[contains(@class, "notice")][contains(., "rank history")]//button[normalize-space()="Show file"]`);
      await waitFor("the file manager call", kPageTimeoutMs, async () =>
        /file:\/\/.*Korvanta-Bakery-rankings-.*\.csv/.test(monitor.text()) ? true : undefined);
    } finally {
      monitor.stop();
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
    const report = sanitizerReport();
    assert.ok(report === null, `sanitizer report in ${driverLog}: ${report}`);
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
    await startApplication({ theme: "Adwaita-dark" });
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
      // The profile began on the first-run card, which recorded the running version.
      const announced = await session.execute(`return document.querySelector(".whats-new") !== null;`);
      assert.equal(announced, false, "a profile that began with this version announces an update");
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
    await startBrowser({ browserName: "MiniBrowser", binary: kMiniBrowser });
    try {
      await session.navigate(`file://${reportPath}`);
      const title = await session.execute("return document.querySelector('h1')?.textContent ?? null;");
      assert.match(title ?? "", /Bakery/);
      await keepScreenshot("client-report.png");
    } finally {
      await endSession();
    }
  });
});
