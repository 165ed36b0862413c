// What the benchmarks that start the application share: a start with the start-up probe
// on, as a normal start otherwise; the lines the probe prints; the memory of the program
// and its WebKit processes; and the end of the program.

import { spawn } from "node:child_process";
import fs from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";

const kFirstCommandLine = /^\[startup\] first command (.+)$/;
const kPhaseLine = /^\[startup\] phase (\S+) (\d+)$/gm;

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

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

// A process's proportional set size and the part of it that is anonymous memory (its heap
// and the like, as against mapped files such as libraries), in KiB.
function pssKiB(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "latin1");
  const field = (name) => {
    const match = rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB$`, "m"));
    return match ? Number(match[1]) : undefined;
  };
  const pss = field("Pss");
  if (pss === undefined) throw new Error(`no Pss line in /proc/${pid}/smaps_rollup`);
  return { pss, anon: field("Pss_Anon") ?? 0 };
}

// The PSS of the process and all below it (WebKitWebProcess, WebKitNetworkProcess), in MiB:
// the sum, and each process's own with its anonymous part.
export function pssOfTree(root) {
  let totalKiB = 0;
  const processes = [];
  for (const { pid, name } of processTree(root)) {
    const { pss, anon } = pssKiB(pid);
    totalKiB += pss;
    processes.push({ name, mib: pss / 1024, anonMib: anon / 1024 });
  }
  const parts = processes
    .map((p) => `${p.name} ${p.mib.toFixed(1)} (anon ${p.anonMib.toFixed(1)})`)
    .join(", ");
  return { mib: totalKiB / 1024, processes, parts };
}

async function waitForExit(child, ms) {
  if (child.exitCode !== null || child.signalCode !== null) return true;
  return Promise.race([
    new Promise((resolve) => child.once("exit", () => resolve(true))),
    sleep(ms).then(() => false),
  ]);
}

// A running start of the program, with what its probe has printed so far.
export class Start {
  constructor(path, args) {
    this.path = path;
    this.begun = process.hrtime.bigint();
    const env = { ...process.env, KORVANTA_STARTUP_PROBE: "1" };
    // The session draws without the GPU compositor for the tests; a normal start decides
    // for itself.
    delete env.WEBKIT_DISABLE_COMPOSITING_MODE;
    this.child = spawn(path, args, { env, stdio: ["ignore", "ignore", "pipe"] });
    this.stderr = "";
    // Each whole line printed so far, with the time it came (ms since the launch).
    this.lines = [];
    this.waiters = [];
    this.child.stderr.setEncoding("utf8");
    this.child.stderr.on("data", (chunk) => {
      const ms = this.sinceLaunchMs();
      const start = this.stderr.lastIndexOf("\n") + 1;
      this.stderr += chunk;
      const complete = this.stderr.slice(start, this.stderr.lastIndexOf("\n") + 1);
      for (const text of complete.split("\n").slice(0, -1)) this.lines.push({ text, ms });
      this.#check();
    });
    this.child.once("exit", (code, signal) => {
      this.ended = `ended (${signal ?? code})`;
      this.#check();
    });
  }

  // Resolves with the time from the launch to the first line that matches `pattern` (ms)
  // and its match, once there is one; fails when the program ends first or after
  // `timeoutMs`.
  waitForLine(pattern, what, timeoutMs) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        reject(new Error(`no ${what} within ${timeoutMs} ms`));
      }, timeoutMs);
      const settle = (then) => (value) => {
        clearTimeout(timer);
        then(value);
      };
      const waiter = { pattern, what, resolve: settle(resolve), reject: settle(reject) };
      this.waiters.push(waiter);
      this.#check();
    });
  }

  // The page's first command: its name, the time from the launch, and the split of that
  // time by phase (the launch to main(), then each phase the probe printed).
  async firstCommand(timeoutMs) {
    const { ms, match } = await this.waitForLine(kFirstCommandLine,
      `"[startup] first command" line`, timeoutMs);
    const marks = [...this.stderr.matchAll(kPhaseLine)].map((m) => ({ name: m[1], ms: Number(m[2]) }));
    const inMain = marks.length > 0 ? marks[marks.length - 1].ms : 0;
    const phases = [{ name: "launch", ms: Math.max(0, ms - inMain) }];
    let previous = 0;
    for (const { name, ms: at } of marks) {
      phases.push({ name, ms: at - previous });
      previous = at;
    }
    return { command: match[1], ms, phases };
  }

  sinceLaunchMs() {
    return Number(process.hrtime.bigint() - this.begun) / 1e6;
  }

  // Ends the program, which ends its WebKit processes; a last KILL if it hangs. Returns
  // once all of them are gone.
  async end() {
    const tree = processTree(this.child.pid).map((p) => p.pid);
    this.child.kill("SIGTERM");
    if (!(await waitForExit(this.child, 5_000))) this.child.kill("SIGKILL");
    for (const pid of tree) {
      for (let i = 0; i < 50 && parentOf(pid) !== undefined; i++) await sleep(100);
    }
  }

  #check() {
    for (const waiter of [...this.waiters]) {
      let found;
      for (const line of this.lines) {
        const match = line.text.match(waiter.pattern);
        if (match) {
          found = { ms: line.ms, match };
          break;
        }
      }
      if (found) {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        waiter.resolve(found);
      } else if (this.ended) {
        this.waiters = this.waiters.filter((w) => w !== waiter);
        waiter.reject(new Error(`${this.path} ${this.ended} before its ${waiter.what}`));
      }
    }
  }
}
