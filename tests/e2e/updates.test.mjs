// The update banner against the session's loopback update feed, with the real updater of
// the program: the banner offers 0.2.4 and shows its notes; a package signed with another
// key is refused and the installed program stays as it was; "Update and restart" shows the
// download's progress, replaces the installed program and restarts into it, and the
// what's-new card then names the new version once.
//
// The program runs from a copy in the scratch folder (an update replaces the file it was
// started from). The feed's package is a second copy whose version text reads 0.2.4,
// signed with scripts/sign-release and the test-only key that the test build trusts.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";

import {
  appPid,
  applicationPids,
  attachApplication,
  binary,
  check,
  endSession,
  expectReply,
  flow,
  isRunning,
  keepScreenshot,
  kPageTimeoutMs,
  kQuietMs,
  reload,
  required,
  sanitizerReport,
  saveLogin,
  scratch,
  session,
  startApplication,
  updates,
  waitFor,
  waitInPage,
} from "./harness.mjs";

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..");
const signRelease = path.join(repo, "scripts", "sign-release");
const trustedKey = path.join(repo, "tests", "data", "update-signing", "TEST-ONLY-minisign.key");
const trustedPublicKey = path.join(repo, "tests", "data", "update-signing",
  "TEST-ONLY-minisign.pub");

const kRunning = "0.2.3";
const kOffered = "0.2.4";
const kNotes = "Keyword groups: sort the rank tracker by group.\nClient reports open faster.";
const kSiteDomain = "korvanta.app";

// The installed program, which the application runs from and an update replaces.
const installedDir = path.join(scratch, "installed");
const installed = path.join(installedDir, "korvanta");
// What the release is made of, and a key pair that the program does not trust.
const releaseDir = path.join(scratch, "release");
const newProgram = path.join(releaseDir, `korvanta-${kOffered}`);
const notesFile = path.join(releaseDir, "notes.txt");
const otherKey = path.join(releaseDir, "other.key");
const otherPublicKey = path.join(releaseDir, "other.pub");

const banner = ".notice.update-banner";
const bannerButton = (text) =>
  `//div[contains(concat(" ", @class, " "), " update-banner ")]` +
  `//button[normalize-space()=${JSON.stringify(text)}]`;

function sha256(file) {
  return crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex");
}

// The key id that a minisign public-key file names in its first line.
function keyId(publicKeyFile) {
  const match = fs.readFileSync(publicKeyFile, "utf8").match(/^untrusted comment: .* ([0-9A-F]{16})$/m);
  assert.ok(match, `no key id in ${publicKeyFile}`);
  return match[1];
}

// The new version is this very program with its version text changed, so that no second
// build is needed. The version is compiled in as a text of its own ("0.2.3" between NUL
// bytes, once per source file that uses it); "0.2.4" has the same length, so writing it
// over every copy gives a program that reports 0.2.4 everywhere it reports its version and
// is otherwise the program under test. Every copy is checked to be a whole text, never
// part of a longer one. The front end is embedded compressed and is left as it is.
function writeWithVersion(from, to, source, target) {
  const bytes = fs.readFileSync(source);
  const needle = Buffer.from(from, "latin1");
  let copies = 0;
  for (let at = bytes.indexOf(needle); at !== -1; at = bytes.indexOf(needle, at + needle.length)) {
    assert.ok(bytes[at - 1] === 0 && bytes[at + needle.length] === 0,
      `"${from}" at byte ${at} of ${source} is part of a longer text`);
    bytes.write(to, at, "latin1");
    copies += 1;
  }
  assert.ok(copies > 0, `no "${from}" in ${source}`);
  fs.writeFileSync(target, bytes, { mode: 0o755 });
  console.log(`[e2e] ${target}: ${copies} copies of "${from}" now read "${to}"`);
}

// Signs `program` as version 0.2.4 with `key` into the feed's folder: the package, its
// signature and the manifest, whose package address is on the feed's own origin.
function publish(program, key) {
  execFileSync("bash", [signRelease, "--key", key, "--version", kOffered, "--url-base", "{origin}",
    "--out", updates.folder, "--notes-file", notesFile, program],
  { stdio: ["ignore", "ignore", "inherit"] });
}

// The files beside the installed program other than itself (an unfinished download).
function leftovers() {
  return fs.readdirSync(installedDir).filter((name) => name !== "korvanta");
}

// The banner's title once it shows one.
function bannerTitle() {
  return waitInPage("the update banner", `
    const title = document.querySelector(${JSON.stringify(`${banner} strong`)});
    return title && title.textContent;`);
}

flow("EndToEnd.Updates", () => {
  check("the banner offers the feed's newer version and shows its release notes", async () => {
    assert.ok(updates, "the session has no fake update feed (--fake-updates)");
    required("KORVANTA_E2E_UPDATES_FOLDER", updates.folder);
    fs.mkdirSync(installedDir, { mode: 0o700 });
    fs.mkdirSync(releaseDir, { mode: 0o700 });
    fs.copyFileSync(binary, installed);
    fs.chmodSync(installed, 0o755);
    writeWithVersion(kRunning, kOffered, binary, newProgram);
    fs.writeFileSync(notesFile, `${kNotes}\n`);
    execFileSync("minisign", ["-G", "-W", "-p", otherPublicKey, "-s", otherKey],
      { stdio: ["ignore", "ignore", "inherit"] });
    // First the release signed with a key that the program does not trust.
    publish(newProgram, otherKey);

    await startApplication({ binary: installed });
    assert.equal(await expectReply(`return await k.invoke("plugin:app|version", {});`), kRunning);
    await saveLogin();
    assert.equal(await bannerTitle(), `Korvanta ${kOffered} is available.`);
    await waitInPage("the banner's buttons", `
      const labels = [...document.querySelectorAll(${JSON.stringify(`${banner} button`)})]
        .map((b) => b.textContent);
      return labels.join("|") === "What's new|Update and restart|Later" || null;`);
    await keepScreenshot("update-banner.png");

    await session.click(bannerButton("What's new"));
    assert.equal(await waitInPage("the release notes", `
      const notes = document.querySelector(${JSON.stringify(`${banner} p.update-notes`)});
      return notes && notes.textContent;`), kNotes);
    // The style keeps the notes' line break on screen.
    assert.match(await session.execute(`
      const notes = document.querySelector(${JSON.stringify(`${banner} p.update-notes`)});
      return getComputedStyle(notes).whiteSpace;`), /^pre/);
    await waitInPage(`"Hide" in place of "What's new"`, `
      return [...document.querySelectorAll(${JSON.stringify(`${banner} button.link`)})]
        .some((b) => b.textContent === "Hide") || null;`);
    await keepScreenshot("update-notes.png");
  });

  check("a package signed with another key is refused and the installed program stays", async () => {
    const before = { sha: sha256(installed), inode: fs.statSync(installed).ino };
    const clicked = Date.now();
    await session.click(bannerButton("Update and restart"));
    const error = await waitInPage("the installation's error", `
      const error = document.querySelector(${JSON.stringify(`${banner} p.error`)});
      return error && error.textContent;`, 60_000);
    console.log(`[e2e] refused after ${Date.now() - clicked} ms`);
    assert.equal(error, "The update couldn't be installed: the package is signed with another " +
      `key (${keyId(otherPublicKey)}) than the one (${keyId(trustedPublicKey)}) that Korvanta ` +
      `trusts. Try again, or download it from ${kSiteDomain}.`);
    // The offer stands and can be tried again.
    await waitInPage("the banner's buttons back", `
      return document.evaluate(${JSON.stringify(bannerButton("Update and restart"))}, document,
        null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue &&
        !document.querySelector(${JSON.stringify(`${banner} .progress`)}) || null;`);
    await keepScreenshot("update-refused.png");

    assert.deepEqual({ sha: sha256(installed), inode: fs.statSync(installed).ino }, before);
    assert.deepEqual(leftovers(), []);
    assert.ok(isRunning(appPid));
    assert.equal(fs.readlinkSync(`/proc/${appPid}/exe`), installed);
    assert.equal(await expectReply(`return await k.invoke("plugin:app|version", {});`), kRunning);
  });

  check("\"Update and restart\" shows the progress and restarts into the new program", async () => {
    // The same release, now signed with the key that the program trusts; a fresh banner
    // (after a reload) checks the feed again.
    publish(newProgram, trustedKey);
    const newSha = sha256(newProgram);
    const pid = appPid;
    await reload();
    assert.equal(await bannerTitle(), `Korvanta ${kOffered} is available.`);

    // Every text and bar width that the banner shows, as they change.
    await session.execute(`
      window.__e2eSeen = [];
      const record = () => {
        const hint = document.querySelector(${JSON.stringify(`${banner} .row-actions .hint`)});
        if (!hint) return;
        const bar = document.querySelector(${JSON.stringify(`${banner} .progress i`)});
        const entry = [hint.textContent, bar ? bar.style.width : null, Date.now()];
        const last = window.__e2eSeen[window.__e2eSeen.length - 1];
        if (!last || last[0] !== entry[0] || last[1] !== entry[1]) window.__e2eSeen.push(entry);
      };
      new MutationObserver(record).observe(document.body,
        { subtree: true, childList: true, characterData: true, attributes: true });`);
    const clicked = Date.now();
    await session.click(bannerButton("Update and restart"));

    // Read what the page saw until the page goes away with the old program.
    let seen = [];
    let screenshot = false;
    const deadline = Date.now() + 60_000;
    for (;;) {
      let now;
      try {
        now = await session.execute("return window.__e2eSeen;");
      } catch {
        break;
      }
      seen = now;
      if (!screenshot && seen.some(([text]) => /^Downloading… [2-5]\d%$/.test(text))) {
        await keepScreenshot("update-progress.png");
        screenshot = true;
      }
      assert.ok(Date.now() < deadline, `no restart within a minute; seen ${JSON.stringify(seen)}`);
      await sleep(20);
    }
    const restarted = Date.now();
    console.log(`[e2e] the banner showed: ${seen.map(([text, , at]) => `${text} (${at - clicked} ms)`).join(" | ")}; the page went at ${restarted - clicked} ms`);
    assert.ok(screenshot, `no progress text to take a picture of: ${JSON.stringify(seen)}`);

    // "Downloading… 0%" with an empty bar, rising percentages with the bar at the same width,
    // and last "Installing, Korvanta will restart…" with a full bar.
    assert.deepEqual(seen[0].slice(0, 2), ["Downloading… 0%", "0%"]);
    assert.deepEqual(seen[seen.length - 1].slice(0, 2),
      ["Installing, Korvanta will restart…", "100%"]);
    const downloading = seen.slice(0, -1).map(([text, width]) => {
      const match = text.match(/^Downloading… (\d+)%$/);
      assert.ok(match, `unexpected progress text ${text}`);
      assert.equal(width, `${match[1]}%`);
      return Number(match[1]);
    });
    for (let i = 1; i < downloading.length; ++i) assert.ok(downloading[i] >= downloading[i - 1]);
    assert.ok(new Set(downloading).size >= 4, `few progress texts: ${downloading.join(", ")}`);

    // The same process now runs the installed file, which is the new program.
    await waitFor("the process to run the installed program", kPageTimeoutMs, () => {
      try {
        return fs.readlinkSync(`/proc/${pid}/exe`) === installed &&
          fs.statSync(`/proc/${pid}/exe`).ino === fs.statSync(installed).ino ? true : undefined;
      } catch {
        return undefined;
      }
    });
    assert.equal(sha256(installed), newSha);
    assert.equal(fs.statSync(installed).mode & 0o777, 0o755);
    assert.deepEqual(leftovers(), []);
    const capabilities = await attachApplication();
    assert.deepEqual(applicationPids(), [pid], "the driver started no second program");
    assert.equal(capabilities.browserVersion, kOffered);
    assert.equal(await expectReply(`return await k.invoke("plugin:app|version", {});`), kOffered);
  });

  check("the what's-new card names the new version once", async () => {
    await waitInPage("the shell", `return document.querySelector(".shell aside.sidebar") && true;`);
    assert.equal(await waitInPage("the what's-new card", `
      const title = document.querySelector(".notice.whats-new strong");
      return title && title.textContent;`), `Korvanta updated to ${kOffered}`);
    assert.equal(await waitInPage("the card's line", `
      const line = document.querySelector(".notice.whats-new p.hint");
      return line && line.textContent;`), `Updated from ${kRunning}.`);
    // The feed's 0.2.4 is no newer than the program now: no banner.
    assert.equal(await expectReply(`return await k.invoke("plugin:updater|check", { timeout: 20000 });`),
      null);
    assert.equal(await session.execute(`return document.querySelector(${JSON.stringify(banner)});`),
      null);
    await keepScreenshot("whats-new.png");

    await session.click(`//div[contains(concat(" ", @class, " "), " whats-new ")]` +
      `//button[normalize-space()="Hide"]`);
    await waitInPage("the card to go", `return !document.querySelector(".notice.whats-new") || null;`);
    assert.equal(await expectReply("return await k.api.getLastSeenVersion();"), kOffered);

    await reload();
    await waitInPage("the shell", `return document.querySelector(".shell aside.sidebar") && true;`);
    await sleep(kQuietMs);
    assert.equal(await session.execute(`return document.querySelector(".notice.whats-new");`), null);
    assert.equal(await session.execute(`return document.querySelector(${JSON.stringify(banner)});`),
      null);
  });

  check("the restarted program ends when its window is closed", async () => {
    // The driver did not start this program, so ending the session would leave it running.
    await session.command("DELETE", "/window");
    await waitFor("the application to end", 15_000, () => (isRunning(appPid) ? undefined : true));
    await endSession().catch(() => undefined);
    assert.equal(sanitizerReport(), null);
  });
}, { start: false });
