// What every end-to-end flow file shares: the session's settings, starting and ending the
// application through WebKitWebDriver, calls into the page through the bridge's test entry
// `window.__KORVANTA__`, waiting for the page, screenshots, cases that keep a screenshot
// and the driver's output when they fail, and the fakes' control files.
//
// A flow file runs inside scripts/e2e_session (see tests/CMakeLists.txt, korvanta_e2e_flow):
//
//   scripts/e2e_session --webdriver --fake-dataforseo P --fake-anthropic P --fake-suggest P \
//       -- node tests/e2e/FLOW.test.mjs <path-to-korvanta> <artifact-folder>
//
// and looks like this:
//
//   import { check, flow, openPage, saveLogin, session } from "./harness.mjs";
//   flow("EndToEnd.Name", () => {
//     check("what the case shows", async () => {
//       await saveLogin();
//       await openPage("Keyword explorer");
//       ...
//     });
//   });
//
// `session` is a live binding: it is the WebDriver session of the running application (or
// of the browser that `startBrowser` started), undefined while none runs.

import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { Session, inPage } from "./webdriver.mjs";

export const kPageTimeoutMs = 20_000;
export const kEventTimeoutMs = 10_000;
// How long a signal that should deliver nothing is given to show up anyway.
export const kQuietMs = 1_000;
// How long a fake is given to take a change of its control file.
const kControlTimeoutMs = 5_000;

// The value of an environment variable that the session sets; ends the run without it.
export function required(name, value = process.env[name]) {
  if (!value) {
    console.error(`[e2e] ${name} is not set: run this test through scripts/e2e_session`);
    process.exit(1);
  }
  return value;
}

const [binaryArg, artifactArg] = process.argv.slice(2);
if (!binaryArg || !artifactArg) {
  console.error(`usage: ${path.basename(process.argv[1])} <path-to-korvanta> <artifact-folder>`);
  process.exit(2);
}

// The application, the session's folders and the application's own folders in them.
export const binary = fs.realpathSync(binaryArg);
export const artifactDir = path.resolve(artifactArg);
export const driverUrl = required("KORVANTA_E2E_WEBDRIVER_URL");
export const scratch = required("KORVANTA_E2E_SCRATCH");
export const dataHome = required("XDG_DATA_HOME");
export const cacheHome = required("XDG_CACHE_HOME");
export const dataDir = path.join(dataHome, "app.korvanta.desktop");
export const database = path.join(dataDir, "korvanta.sqlite3");
export const webViewDataDir = path.join(dataDir, "webview");
export const cacheDir = path.join(cacheHome, "app.korvanta.desktop");
export const downloads = path.join(required("HOME"), "Downloads");
export const driverLog = path.join(scratch, "logs", "webdriver.log");
// WebKitGTK's own small browser, from the engine's library package.
export const kMiniBrowser = fs.readdirSync("/usr/lib")
  .map((dir) => path.join("/usr/lib", dir, "webkit2gtk-4.1", "MiniBrowser"))
  .find((file) => fs.existsSync(file));

// The fakes of the session (each undefined when the session did not start it).
export const dataforseo = process.env.KORVANTA_DATAFORSEO_ORIGIN && {
  login: process.env.KORVANTA_E2E_DATAFORSEO_LOGIN,
  password: process.env.KORVANTA_E2E_DATAFORSEO_PASSWORD,
  itemsFile: process.env.KORVANTA_E2E_DATAFORSEO_ITEMS,
  faultsFile: process.env.KORVANTA_E2E_DATAFORSEO_FAULTS,
};
export const anthropic = process.env.KORVANTA_ANTHROPIC_ORIGIN && {
  key: process.env.KORVANTA_E2E_ANTHROPIC_KEY,
  replyFile: process.env.KORVANTA_E2E_ANTHROPIC_REPLY,
};
export const suggest = process.env.KORVANTA_SUGGEST_ORIGIN && {
  statusFile: process.env.KORVANTA_E2E_SUGGEST_STATUS,
};
// The update feed serves this folder (its latest.json and packages; see scripts/e2e_session).
export const updates = process.env.KORVANTA_UPDATES_ORIGIN && {
  origin: process.env.KORVANTA_UPDATES_ORIGIN,
  folder: process.env.KORVANTA_E2E_UPDATES_FOLDER,
};

// Polls `probe` until it returns something other than undefined, or fails with `what`.
export async function waitFor(what, timeoutMs, probe) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (last !== undefined) return last;
    if (Date.now() > deadline) assert.fail(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(100);
  }
}

// ---- The application

// The WebDriver session of what runs now, the application's process and the program it
// was started from (`binary` unless startApplication was given another).
export let session;
export let appPid;
export let appBinary = binary;
let failed = false;

// The korvanta processes of this session: the binary, with the session's marker in its
// environment (the driver starts it, so it is no child of this test).
export function applicationPids() {
  const pids = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readlinkSync(`/proc/${entry}/exe`) !== appBinary) continue;
      const environ = fs.readFileSync(`/proc/${entry}/environ`, "latin1").split("\0");
      if (environ.includes(`KORVANTA_E2E_SCRATCH=${scratch}`)) pids.push(Number(entry));
    } catch {
      // Gone, or not ours to read.
    }
  }
  return pids;
}

export function isRunning(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "latin1");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

// Starts the application through a new WebDriver session and finds its process.
// Options: `args`, more arguments after --automation; `env`, variables set for the
// application alone (started through /usr/bin/env), such as {GTK_THEME: "Adwaita-dark"};
// `theme`, short for env.GTK_THEME (the web view follows a dark theme); `binary`, another
// copy of the program to start (an absolute path without symbolic links).
export async function startApplication({ args = [], env = {}, theme, binary: program = binary } = {}) {
  const variables = { ...env, ...(theme ? { GTK_THEME: theme } : {}) };
  const assignments = Object.entries(variables).map(([name, value]) => `${name}=${value}`);
  appBinary = program;
  session = await Session.start(driverUrl, {
    browserName: "korvanta",
    binary: assignments.length > 0 ? "/usr/bin/env" : program,
    args: assignments.length > 0
      ? [...assignments, program, "--automation", ...args]
      : ["--automation", ...args],
  });
  await session.setScriptTimeout(kPageTimeoutMs);
  const pids = await waitFor("the korvanta process", kPageTimeoutMs, () => {
    const found = applicationPids();
    return found.length > 0 ? found : undefined;
  });
  assert.equal(pids.length, 1, `expected one korvanta process, found ${pids.join(", ")}`);
  appPid = pids[0];
}

// After the application has restarted itself (it replaces its process image with the
// installed program, keeping its process id, arguments and environment), drives it again.
// The driver drops the old session when the program's inspector connection closes and
// starts nothing in its place; the new program opens its inspector server at the address
// the driver gave the first one (WEBKIT_INSPECTOR_SERVER in its environment), and a new
// session connects to it there. Waits until that works and the page has loaded; returns
// the session's capabilities (browserVersion: the version that the new program reports).
// The driver did not start that program: ending the session leaves it running (closing
// its window ends it; the session harness stops whatever is left).
export async function attachApplication() {
  const environ = fs.readFileSync(`/proc/${appPid}/environ`, "latin1").split("\0");
  const inspector = environ.find((entry) => entry.startsWith("WEBKIT_INSPECTOR_SERVER="));
  assert.ok(inspector, "the application has no inspector server address in its environment");
  const targetAddress = inspector.slice(inspector.indexOf("=") + 1);
  // The driver forgets the old session only when asked for it.
  const old = session;
  session = undefined;
  if (old) await old.delete().catch(() => undefined);
  let lastError;
  session = await waitFor(`a session on the restarted application (${targetAddress})`,
    kPageTimeoutMs, () =>
      Session.attach(driverUrl, { browserName: "korvanta", targetAddress }).catch((e) => {
        // The old session not yet dropped, or the new program not yet listening.
        lastError = e;
        return sleep(200).then(() => undefined);
      }),
  ).catch((e) => {
    throw new Error(`${e.message}; last answer: ${lastError && lastError.message}`);
  });
  await session.setScriptTimeout(kPageTimeoutMs);
  await waitForAppPage();
  return session.capabilities;
}

// Ends the WebDriver session and waits until the application has ended with it.
export async function endApplication() {
  await session.delete();
  session = undefined;
  await waitFor("the application to end", 15_000, () => (isRunning(appPid) ? undefined : true));
}

// Starts another program that WebKitWebDriver can drive (such as kMiniBrowser) as the
// current session; end it with endSession.
export async function startBrowser({ browserName, binary: program, args = ["--automation"] }) {
  session = await Session.start(driverUrl, { browserName, binary: program, args });
  await session.setScriptTimeout(kPageTimeoutMs);
}

export async function endSession() {
  await session.delete();
  session = undefined;
}

// Waits until the view shows the application's own page, fully loaded.
export function waitForAppPage() {
  return waitFor("the application's page", kPageTimeoutMs, () =>
    session
      .execute(`return document.readyState === "complete" && location.protocol === "app:";`)
      .then((ready) => (ready ? true : undefined)),
  );
}

// Reloads the page and waits until it has loaded.
export async function reload() {
  await session.refresh();
  await waitForAppPage();
}

// ---- The page

// Runs `body` as an async function in the page with `k` = window.__KORVANTA__ and the
// arguments as `args`; see inPage for the shape of the answer.
export function page(body, ...args) {
  return inPage(session, `const k = window.__KORVANTA__; ${body}`, args);
}

// What `body` returns; fails when it rejects.
export async function expectReply(body, ...args) {
  const settled = await page(body, ...args);
  assert.ok(settled.ok, `expected a reply, got the rejection ${JSON.stringify(settled)}`);
  return settled.value;
}

// A rejection must be the plain text itself (a string, never an Error), as the pages show it.
export async function expectRejection(expectedText, body, ...args) {
  const settled = await page(body, ...args);
  assert.equal(settled.ok, false, `expected a rejection, got the reply ${JSON.stringify(settled)}`);
  assert.equal(settled.type, "string", `the rejection is a ${settled.type}, not a plain string`);
  if (expectedText instanceof RegExp) assert.match(settled.text, expectedText);
  else assert.equal(settled.text, expectedText);
  return settled.text;
}

// Waits until `script` (run in the page) returns something other than null or undefined.
export function waitInPage(what, script, timeoutMs = kPageTimeoutMs) {
  return waitFor(what, timeoutMs, async () => {
    const value = await session.execute(script);
    return value === null ? undefined : value;
  });
}

// XPath of the first button whose text starts with `text`.
export const button = (text) => `//button[starts-with(normalize-space(), ${JSON.stringify(text)})]`;
// XPath of the sidebar's entry `label`.
export const navEntry = (label) => `//aside//nav//button[normalize-space()=${JSON.stringify(label)}]`;

// Opens a page by its sidebar entry and waits until the entry is the active one.
export async function openPage(label) {
  await session.click(navEntry(label));
  await waitInPage(`the page "${label}"`, `
    const active = document.querySelector(".shell aside.sidebar nav button.nav.active");
    return active && active.textContent === ${JSON.stringify(label)} || null;`);
}

// Sets a <select> (found by CSS) to `value` as a user's choice does, so React sees it, and
// waits until the page has rendered the choice.
export function choose(selector, value) {
  return waitInPage(`${selector} set to ${value}`, `
    const select = document.querySelector(${JSON.stringify(selector)});
    if (!select) return null;
    const wanted = ${JSON.stringify(String(value))};
    if (select.dataset.e2eChosen === wanted && select.value === wanted) return true;
    const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set;
    set.call(select, wanted);
    select.dataset.e2eChosen = wanted;
    select.dispatchEvent(new Event("change", { bubbles: true }));
    return null;`);
}

// The text of the first element that a CSS selector finds, once there is one.
export function textOf(selector, timeoutMs = kPageTimeoutMs) {
  return waitInPage(`"${selector}"`, `
    const e = document.querySelector(${JSON.stringify(selector)});
    return e && e.textContent;`, timeoutMs);
}

// Saves the session's DataForSEO login through the page's api (into the session's
// keyring); with `reload`, reloads the page and waits for the shell's sidebar.
export async function saveLogin({ reload: reloadPage = true } = {}) {
  assert.ok(dataforseo, "the session has no fake DataForSEO (--fake-dataforseo)");
  await expectReply(`await k.api.saveCredentials(args[0], args[1]);`,
    dataforseo.login, dataforseo.password);
  if (reloadPage) {
    await reload();
    await waitInPage("the shell", `return document.querySelector(".shell aside.sidebar") && true;`);
  }
}

export async function clearLogin() {
  await expectReply("await k.api.clearCredentials();");
}

// Saves an Anthropic key through the page's api: the one the fake accepts unless given.
export async function saveAnthropicKey(key = anthropic && anthropic.key) {
  assert.ok(anthropic, "the session has no fake Anthropic (--fake-anthropic)");
  await expectReply(`await k.api.saveAnthropicKey(args[0]);`, key);
}

// ---- Screenshots and cases

// Keeps a screenshot of the view as `name` in the artifact folder.
export async function keepScreenshot(name) {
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

// A case whose failure keeps a screenshot `failed-<case>.png` and shows the driver's and
// the application's output at the end of the flow.
export function check(name, body) {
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

// A flow: `body` declares its cases with `check`, which run in order against one
// application. Options: `start` (default true), start the application before the first
// case, with `startOptions` as startApplication takes them; `freshProfile` (default true),
// first make sure that the scratch profile has no data folder yet. At the end the session
// is ended and, when a case failed, the driver's and the application's output is printed.
export function flow(name, body, { start = true, startOptions = {}, freshProfile = true } = {}) {
  describe(name, () => {
    before(async () => {
      failed = true;
      if (freshProfile) {
        assert.ok(!fs.existsSync(dataDir), `the scratch profile already has ${dataDir}`);
      }
      if (start) await startApplication(startOptions);
      failed = false;
    });

    after(async () => {
      // A failed case may leave the session open; the session harness stops what remains.
      if (session) {
        await session.delete().catch((e) => console.error(`[e2e] ending the session: ${e.message}`));
        session = undefined;
      }
      if (failed) printDriverLog();
    });

    body();
  });
}

// The application's output (it inherits the driver's), to see why something failed.
export function printDriverLog() {
  const log = fs.existsSync(driverLog) ? fs.readFileSync(driverLog, "utf8") : "(no log)";
  console.error(`[e2e] driver and application output (${driverLog}):\n${log.slice(-8000)}`);
}

// The first line of the driver's and the application's output that a sanitizer wrote.
export function sanitizerReport() {
  const log = fs.readFileSync(driverLog, "utf8");
  const report = log.match(/^.*(ERROR: AddressSanitizer|runtime error:).*$/m);
  return report && report[0];
}

// ---- The session's bus

// Watches the session bus for messages that match `rule` (dbus-monitor's match rule):
// `text()` is what arrived so far; `stop()` ends the watch. Give the monitor a moment
// (`await monitor.ready`) before the message is sent.
export function watchBus(rule) {
  const monitor = spawn("dbus-monitor", ["--session", rule], { stdio: ["ignore", "pipe", "inherit"] });
  let seen = "";
  monitor.stdout.setEncoding("utf8");
  monitor.stdout.on("data", (chunk) => { seen += chunk; });
  return {
    ready: sleep(500),
    text: () => seen,
    stop: () => monitor.kill(),
  };
}

// ---- The fakes' control files

// Replaces a control file whole and waits until its fake confirms the change.
async function control(file, text, what) {
  assert.ok(file, `the session has no control file for ${what}`);
  const partial = `${file}.partial`;
  fs.writeFileSync(partial, text);
  fs.renameSync(partial, file);
  const seen = `${file}.seen`;
  await waitFor(`the fake to take ${what} "${text.trim()}" (see its log in ${scratch}/logs)`,
    kControlTimeoutMs, () =>
      (fs.existsSync(seen) && fs.readFileSync(seen, "utf8") === text ? true : undefined));
}

// How many videos the fake DataForSEO puts in each result from now on (10 at first).
export function setDataForSeoItems(count) {
  return control(dataforseo && dataforseo.itemsFile, String(count), "the number of items");
}

// The paths of the requests that the research tools send to DataForSEO.
export const kDataForSeoPaths = {
  trends: "/v3/keywords_data/google_trends/explore/live",
  youtubeLive: "/v3/serp/youtube/organic/live/advanced",
  videoInfo: "/v3/serp/youtube/video_info/live/advanced",
  subtitles: "/v3/serp/youtube/video_subtitles/live/advanced",
  autocomplete: "/v3/serp/google/autocomplete/live/advanced",
  taskPost: "/v3/serp/youtube/organic/task_post",
  userData: "/v3/appendix/user_data",
};

// Makes every request to the named endpoints fail from now on, replacing the faults set
// before: `{trends: "server-error"}`, keys from kDataForSeoPaths (or paths), faults
// unauthorized, server-error, html, drop, slow, envelope-error or task-error; `{}` clears.
export function setDataForSeoFaults(faults) {
  const lines = Object.entries(faults)
    .map(([endpoint, fault]) => `${kDataForSeoPaths[endpoint] ?? endpoint} ${fault}\n`);
  return control(dataforseo && dataforseo.faultsFile, lines.join(""), "the faults");
}

// The kind of reply that every request to the fake Anthropic gets from now on: valid,
// max-tokens, refusal, non-text-first, unreadable-text, error-401, error-403, error-404,
// error-429, error-503, error-529, html-500 or html-502.
export function setAnthropicReply(kind) {
  return control(anthropic && anthropic.replyFile, kind, "the reply");
}

// An HTTP status (such as 503) that every query to the fake suggestion service gets from
// now on; null gives the suggestions again.
export function setSuggestStatus(status) {
  return control(suggest && suggest.statusFile, status === null ? "" : String(status),
    "the status");
}
