// The Setup, API costs and Help pages end to end, driven through the window as a user does:
// a new user's first run on the first-run card and the next start, neither with a what's-new
// card, backup and restore through the system's open-file dialog, the background switches,
// the Anthropic key card against the session's fake Anthropic, the cost tables after paid
// calls and the price form, the diagnostics report with its copy and mail buttons, and each
// page in the light and the dark desktop theme.
//
// The open-file dialog is GTK's own (there is no desktop portal in the session): the helper
// korvanta_e2e_file_chooser (KORVANTA_E2E_FILE_CHOOSER, set by tests/CMakeLists.txt) gives
// it the keyboard focus and types the file's path into it, as a user would.

import assert from "node:assert/strict";
import { execFile, execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";

import {
  anthropic,
  appPid,
  button,
  check,
  database,
  dataforseo,
  downloads,
  driverLog,
  endApplication,
  expectReply,
  flow,
  kPageTimeoutMs,
  kQuietMs,
  keepScreenshot,
  openPage,
  reload,
  required,
  sanitizerReport,
  saveLogin,
  scratch,
  session,
  startApplication,
  textOf,
  waitFor,
  waitForAppPage,
  waitInPage,
  watchBus,
} from "./harness.mjs";

const fileChooser = required("KORVANTA_E2E_FILE_CHOOSER");
const runFile = promisify(execFile);

// Answers the application's open-file dialog: with a path to open, or cancelled.
async function answerFileDialog(file) {
  const args = file === null ? [String(appPid), "cancel"] : [String(appPid), "open", file];
  await runFile(fileChooser, args, { timeout: 20_000 });
}

// The Setup page's card whose heading is `heading`, as an XPath.
const card = (heading) => `//section[contains(@class, "card")][h2[normalize-space()=${JSON.stringify(heading)}]]`;

// Waits until the Setup page shows all its cards and the switches have their values.
async function openSetup() {
  await waitInPage("the shell", `return document.querySelector(".shell aside.sidebar") && true;`);
  await openPage("Setup");
  await waitInPage("the Setup page's cards", `
    const headings = [...document.querySelectorAll("section.card h2")].map((h) => h.textContent);
    const boxes = [...document.querySelectorAll("section.card label.inline input[type=checkbox]")];
    return ["AI suggestions (optional)", "Background checks", "Backup", "Updates"]
      .every((h) => headings.includes(h)) && boxes.length === 2 && boxes.every((b) => !b.disabled)
      && document.body.innerText.includes("You're using Korvanta 0.2.3.") || null;`);
}

// Scrolls the card with `heading` into the middle of the view, for a screenshot.
async function showCard(heading) {
  await session.execute(`
    const h = [...document.querySelectorAll("section.card h2")].find((e) => e.textContent === arguments[0]);
    h.closest("section").scrollIntoView({ block: "center" });`, [heading]);
}

// The settings value of `key` in the application's database, or null.
function storedSetting(key) {
  const out = execFileSync("sqlite3", ["-readonly", database,
    `SELECT value FROM settings WHERE key = '${key.replace(/'/g, "''")}';`], { encoding: "utf8" });
  return out.trim() === "" ? null : out.trim();
}

// The texts of a table's body cells per row, in the card with `heading`.
function tableRows(heading) {
  return session.execute(`
    const h = [...document.querySelectorAll(".card h2")].find((e) => e.textContent === arguments[0]);
    const table = h && h.closest(".card").querySelector("table.table");
    if (!table) return null;
    return [...table.querySelectorAll("tbody tr")].map((r) =>
      [...r.querySelectorAll("td")].map((td) => td.innerText.trim()));`, [heading]);
}

// Waits until the shell shows the rank tracker with its data, then gives the what's-new
// card time to appear: its title, or null when there is none.
async function whatsNewAfterStart() {
  await waitInPage("the rank tracker", `
    return document.querySelector(".shell aside.sidebar")
      && document.body.innerText.includes("Create a workspace first") || null;`);
  await sleep(kQuietMs);
  return session.execute(`
    const title = document.querySelector(".notice.whats-new strong");
    return title && title.textContent;`);
}

// How many rows the ledger of paid requests holds.
function ledgerRows() {
  return Number(execFileSync("sqlite3", ["-readonly", database, "SELECT COUNT(*) FROM api_calls;"],
    { encoding: "utf8" }).trim());
}

flow("EndToEnd.Setup", () => {
  check("a new user connects on the first-run card and is told of no update, then or at the next start", async () => {
    assert.ok(dataforseo, "the session has no fake DataForSEO");
    await waitInPage("the first-run card", `return document.querySelector(".onboarding form") && true;`);
    await session.type(".onboarding input[type=text]", dataforseo.login);
    await session.type(".onboarding input[type=password]", dataforseo.password);
    await session.click(button("Connect & test"));
    assert.equal(await textOf(".onboarding .success strong"), `Connected as ${dataforseo.login}`);
    // The test is a paid request: the database holds data now.
    assert.ok(ledgerRows() > 0, "the connection test booked no paid request");
    await session.click(button("Continue"));
    assert.equal(await whatsNewAfterStart(), null, "a first run announces an update");
    assert.equal(storedSetting("last_seen_version"), "0.2.3");
    await keepScreenshot("first-run-shell.png");

    await endApplication();
    await startApplication();
    await waitForAppPage();
    assert.equal(await whatsNewAfterStart(), null, "the start after the first run announces an update");
  });

  check("with the login saved the Setup page shows its cards, kept as a screenshot", async () => {
    await saveLogin();
    // Only the paid calls that the cases make: the scheduler posts no daily checks.
    await expectReply("await k.api.setAutoCheck(false);");
    await openSetup();
    await keepScreenshot("setup.png");
  });

  check("backup and restore from the Setup page bring the backed-up workspace back", async () => {
    const kept = await expectReply(`
      const id = await k.api.createWorkspace("Backed up bakery", "");
      await k.api.addKeywords(id, ["rye bread"], 2840, "en");
      return id;`);

    await openSetup();
    await session.click(button("Back up my data"));
    const name = await waitInPage("the saved backup", `
      const p = [...document.querySelectorAll("p.success")].find((e) => e.textContent.startsWith("Saved to Downloads as "));
      return p && p.querySelector("strong").textContent;`);
    assert.match(name, /^Korvanta-backup-\d{4}-\d{2}-\d{2}\.korvanta$/);
    const backup = path.join(downloads, name);
    assert.ok(fs.existsSync(backup), `${backup} does not exist`);
    await showCard("Backup");
    await keepScreenshot("setup-backup.png");

    // "Show file" asks the file manager to show the backup.
    const monitor = watchBus("interface='org.freedesktop.FileManager1',member='ShowItems'");
    try {
      await monitor.ready;
      await session.click(`${card("Backup")}//button[normalize-space()="Show file"]`);
      await waitFor("the file manager call", kPageTimeoutMs, () =>
        monitor.text().includes(`file://${backup}`) ? true : undefined);
    } finally {
      monitor.stop();
    }

    // The data changes after the backup.
    await expectReply(`
      await k.api.deleteWorkspace(${kept});
      await k.api.createWorkspace("Made after the backup", "");`);

    // A cancelled dialog leaves the card without a confirmation.
    await session.click(button("Restore from backup…"));
    await answerFileDialog(null);
    await sleep(kQuietMs);
    assert.equal(await session.execute(`return document.querySelector(".notice.warn") === null;`), true,
      "a cancelled dialog opened the confirmation");

    await session.click(button("Restore from backup…"));
    await answerFileDialog(backup);
    const question = await waitInPage("the restore confirmation", `
      const n = document.querySelector(".notice.warn");
      return n && n.innerText;`);
    assert.match(question, new RegExp(`^Restore ${name.replace(/\./g, "\\.")}\\? This replaces all data`));
    await showCard("Backup");
    await keepScreenshot("setup-restore-confirm.png");

    // The restore reloads the whole page.
    await session.execute("window.__e2eBeforeRestore = true;");
    await session.click(button("Replace with backup"));
    await waitInPage("the reloaded page", `
      return window.__e2eBeforeRestore === undefined && document.readyState === "complete"
        && document.querySelector(".shell aside.sidebar") && true;`);
    // The page starts again on the rank tracker, with the restored workspace and keyword.
    await waitInPage("the restored keyword on the rank tracker", `
      const select = document.querySelector(".page-head select");
      const option = select && select.selectedOptions[0];
      const rows = [...document.querySelectorAll("table.table tbody tr.clickable")];
      return option && option.textContent === "Backed up bakery"
        && rows.some((r) => r.textContent.includes("rye bread")) || null;`);
    await openPage("Workspaces");
    const names = await waitInPage("the restored workspaces", `
      const cells = [...document.querySelectorAll("table.table tbody td.title")].map((c) => c.textContent);
      return cells.length > 0 ? cells : null;`);
    assert.ok(names.some((n) => n.includes("Backed up bakery")), `workspaces: ${names.join(", ")}`);
    assert.ok(!names.some((n) => n.includes("Made after the backup")), `workspaces: ${names.join(", ")}`);
    const keywords = await expectReply(`return (await k.api.rankOverview(${kept})).map((r) => r.keyword);`);
    assert.deepEqual(keywords, ["rye bread"]);
    await keepScreenshot("setup-restored.png");
  });

  check("the background switches store their settings and keep them over a reload", async () => {
    await openSetup();
    const keepRunning = `${card("Background checks")}//label[contains(., "Keep Korvanta running")]/input`;
    const notify = `${card("Background checks")}//label[contains(., "Notify me")]/input`;
    const states = () => session.execute(`
      return [...document.querySelectorAll("section.card label.inline input[type=checkbox]")].map((b) => b.checked);`);
    // A new installation has both on.
    assert.deepEqual(await states(), [true, true]);
    assert.equal(await expectReply("return await k.api.getKeepRunning();"), true);
    assert.equal(await expectReply("return await k.api.getNotifyRankChanges();"), true);

    await session.click(keepRunning);
    await waitFor("keep running switched off", kPageTimeoutMs, async () =>
      (await expectReply("return await k.api.getKeepRunning();")) === false ? true : undefined);
    await session.click(notify);
    await waitFor("notifications switched off", kPageTimeoutMs, async () =>
      (await expectReply("return await k.api.getNotifyRankChanges();")) === false ? true : undefined);

    await reload();
    await openSetup();
    assert.deepEqual(await states(), [false, false]);
    await showCard("Background checks");
    await keepScreenshot("setup-switches-off.png");

    await session.click(keepRunning);
    await session.click(notify);
    await waitFor("both switched on again", kPageTimeoutMs, async () =>
      (await expectReply(`
        return await k.api.getKeepRunning() && await k.api.getNotifyRankChanges();`)) === true
        ? true : undefined);
    assert.deepEqual(await states(), [true, true]);
  });

  check("the Anthropic key card refuses a wrong key, saves the right one and removes it", async () => {
    assert.ok(anthropic, "the session has no fake Anthropic");
    await openSetup();
    const keyCard = card("AI suggestions (optional)");
    await session.type(`${keyCard}//input[@type="password"]`, "sk-ant-not-the-key");
    await session.click(`${keyCard}//button[@type="submit"]`);
    const refused = await waitInPage("the refused key's message", `
      const h = [...document.querySelectorAll("section.card h2")].find((e) => e.textContent === "AI suggestions (optional)");
      const e = h.closest("section").querySelector("p.error");
      return e && e.textContent;`);
    assert.equal(refused, "Your Anthropic API key was rejected. Check it in Setup.");
    assert.equal(await expectReply("return await k.api.hasAnthropicKey();"), false);
    assert.equal(await session.execute(`
      const h = [...document.querySelectorAll("section.card h2")].find((e) => e.textContent === "AI suggestions (optional)");
      return h.closest("section").querySelector("input[type=password]").value;`), "sk-ant-not-the-key");
    await showCard("AI suggestions (optional)");
    await keepScreenshot("setup-anthropic-refused.png");

    await session.type(`${keyCard}//input[@type="password"]`, anthropic.key);
    await session.click(`${keyCard}//button[@type="submit"]`);
    const saved = await waitInPage("the saved key", `
      const h = [...document.querySelectorAll("section.card h2")].find((e) => e.textContent === "AI suggestions (optional)");
      const p = h.closest("section").querySelector("p.success");
      return p && p.textContent;`);
    assert.equal(saved, "Key saved and working.");
    assert.equal(await expectReply("return await k.api.hasAnthropicKey();"), true);
    await showCard("AI suggestions (optional)");
    await keepScreenshot("setup-anthropic-saved.png");

    // Another visit tells of the saved key; "Remove key" brings the empty form back.
    await openPage("Help");
    await openSetup();
    assert.equal(await waitInPage("the saved key on a new visit", `
      const p = document.querySelector("section.card .stack p.success");
      return p && p.textContent;`), "An Anthropic API key is saved.");
    await session.click(`${keyCard}//button[normalize-space()="Remove key"]`);
    await waitInPage("the empty key form", `
      const h = [...document.querySelectorAll("section.card h2")].find((e) => e.textContent === "AI suggestions (optional)");
      const input = h.closest("section").querySelector("input[type=password]");
      return input && input.value === "" || null;`);
    assert.equal(await expectReply("return await k.api.hasAnthropicKey();"), false);
  });

  check("the API costs page shows the paid calls by service and workspace; a price is saved", async () => {
    await expectReply(`
      const id = await k.api.createWorkspace("Costly channel", "");
      await k.api.addKeywords(id, ["sourdough starter"], 2840, "en");
      await k.api.runChecks(id, "live");
      await k.api.youtubeSearch("sourdough bread", 2840, "en", id);
      await k.api.youtubeSearch("rye bread", 2840, "en", null);`);
    await openPage("API costs");
    const services = await waitFor("the service table", kPageTimeoutMs, async () =>
      (await tableRows("By service")) ?? undefined);
    const live = services.find((r) => r[0].startsWith("YouTube search (instant)"));
    assert.ok(live, `service rows: ${JSON.stringify(services)}`);
    assert.equal(live[0], "YouTube search (instant)\nserp/youtube/organic/live/advanced");
    assert.equal(live[1], "3");
    assert.match(live[2], /^\$\d/);
    const workspaces = await tableRows("By workspace");
    // Without a workspace: one search, and the first run's connection test.
    assert.deepEqual(workspaces.map((r) => [r[0], r[1]]).sort(),
      [["Costly channel", "2"], ["No workspace", "2"]]);
    const amounts = await session.execute(`
      return [...document.querySelectorAll(".stats .stat strong")].map((s) => s.textContent);`);
    assert.equal(amounts.length, 2);
    assert.ok(amounts.every((a) => a !== "$0"), `amounts: ${amounts.join(", ")}`);

    await session.type(`input[placeholder="USD per YouTube search"]`, "0.0006");
    await session.click(`//form[contains(@class, "toolbar")]//button[normalize-space()="Save"]`);
    await waitInPage("the saved mark", `
      const form = document.querySelector("form.toolbar");
      return form && [...form.querySelectorAll("span.muted")].some((s) => s.textContent === "Saved") || null;`);
    assert.equal(storedSetting("price:serp/youtube/organic/live/advanced"), "0.0006");
    await keepScreenshot("api-costs.png");
  });

  check("the Help page shows the diagnostics report; Copy and Email support answer", async () => {
    await openPage("Help");
    const shown = await waitInPage("the diagnostics report", `
      const pre = document.querySelector("pre.diag");
      return pre && pre.textContent;`);
    assert.equal(shown, await expectReply("return await k.api.diagnostics();"));
    assert.match(shown, /0\.2\.3/);
    await keepScreenshot("help.png");

    await session.click(button("Copy details"));
    const copied = await waitInPage("the copy's answer", `
      const error = document.querySelector("section.stack .error");
      if (error) return "error: " + error.textContent;
      return [...document.querySelectorAll("button")].some((b) => b.textContent === "Copied") ? "Copied" : null;`);
    assert.equal(copied, "Copied");
    await waitInPage("the copy button back", `
      return [...document.querySelectorAll("button")].some((b) => b.textContent === "Copy details") || null;`);

    // The session has no mail program: the page says where to write instead.
    await session.click(button("Email support"));
    const error = await waitInPage("the mail link's answer", `
      const e = document.querySelector("section.stack .card p.error");
      return e && e.textContent;`);
    assert.equal(error,
      "Couldn't open your email app. Write to support@korvanta.app and paste the details below.");
    assert.ok(await session.execute(`return document.querySelector("pre.diag") !== null;`),
      "the report is gone after the failed mail link");
    await keepScreenshot("help-mail-failed.png");
  });

  check("ending the session ends the application, with no sanitizer report", async () => {
    await endApplication();
    const report = sanitizerReport();
    assert.ok(report === null, `sanitizer report in ${driverLog}: ${report}`);
  });

  check("in the dark desktop theme: Setup, API costs and Help; the mail link reaches the mail program", async () => {
    // A stand-in mail program for this start: it keeps the link it was given.
    const mailLink = path.join(scratch, "mail-link.txt");
    const handler = path.join(scratch, "mail-program");
    fs.writeFileSync(handler, `#!/bin/sh\nprintf '%s' "$1" > '${mailLink}'\n`, { mode: 0o755 });
    const applications = path.join(required("XDG_DATA_HOME"), "applications");
    fs.mkdirSync(applications, { recursive: true });
    fs.writeFileSync(path.join(applications, "korvanta-e2e-mail.desktop"), [
      "[Desktop Entry]", "Type=Application", "Name=Test mail", `Exec=${handler} %u`,
      "MimeType=x-scheme-handler/mailto;", "NoDisplay=true", ""].join("\n"));
    fs.writeFileSync(path.join(required("XDG_CONFIG_HOME"), "mimeapps.list"),
      "[Default Applications]\nx-scheme-handler/mailto=korvanta-e2e-mail.desktop\n");

    await startApplication({ theme: "Adwaita-dark" });
    try {
      await waitForAppPage();
      await waitInPage("the shell", `return document.querySelector(".shell aside.sidebar") && true;`);
      assert.equal(await session.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`),
        true, "the page does not follow the dark desktop theme");
      await openSetup();
      await keepScreenshot("setup-dark.png");
      await openPage("API costs");
      await waitFor("the service table", kPageTimeoutMs, async () =>
        (await tableRows("By service")) ?? undefined);
      await keepScreenshot("api-costs-dark.png");
      await openPage("Help");
      const report = await waitInPage("the diagnostics report", `
        const pre = document.querySelector("pre.diag");
        return pre && pre.textContent;`);
      await keepScreenshot("help-dark.png");

      await session.click(button("Email support"));
      const link = await waitFor("the mail program's link", kPageTimeoutMs, () =>
        (fs.existsSync(mailLink) ? fs.readFileSync(mailLink, "utf8") : undefined));
      const url = new URL(link);
      assert.equal(url.protocol, "mailto:");
      assert.equal(url.pathname, "support@korvanta.app");
      assert.ok(!link.includes("+"), "a blank was written as +");
      const subject = decodeURIComponent(link.match(/[?&]subject=([^&]*)/)[1]);
      const body = decodeURIComponent(link.match(/[?&]body=([^&]*)/)[1]);
      assert.equal(subject, "Korvanta support");
      assert.equal(body, `Hi Korvanta team,\n\n[Describe what happened and what you expected]\n\n---\n${report}\n`);
      assert.equal(await session.execute(`return document.querySelector("section.stack .card p.error");`), null);
    } finally {
      await endApplication();
    }
  });
});
