import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { isCallbackRegistered, runCallback } from "../../lib/bridge";
import { installFakeBridge, NativeError, sendOnChannel, type FakeBridge } from "../../test/fake-bridge";
import { bannerProgressText } from "./update-banner";
import {
  appVersion,
  checkForUpdate,
  installUpdate,
  percent,
  Update,
  type DownloadEvent,
  type ProgressValue,
} from "./updater";

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
});
afterEach(() => fake.uninstall());

const offered = {
  rid: 7,
  available: true,
  currentVersion: "0.2.3",
  version: "0.2.4",
  date: "2026-04-01T10:00:00Z",
  body: "Faster checks.",
  rawJson: { version: "0.2.4" },
};

const started = (contentLength?: number | null): DownloadEvent => ({
  event: "Started",
  data: contentLength === undefined ? {} : { contentLength },
});
const chunk = (chunkLength: number): DownloadEvent => ({ event: "Progress", data: { chunkLength } });
const finished: DownloadEvent = { event: "Finished" };

/** Runs an installation whose download sends `events`, and returns the progress values seen. */
async function install(events: DownloadEvent[]): Promise<ProgressValue[]> {
  fake.respond = (cmd, args) => {
    if (cmd === "plugin:updater|download_and_install") sendOnChannel(args.onEvent, events, true);
    return null;
  };
  const values: ProgressValue[] = [];
  await installUpdate(new Update(offered), (value) => values.push(value));
  return values;
}

describe("the updater operations", () => {
  it("reads the version and checks with a 20-second limit and nothing else", async () => {
    fake.respond = (cmd) => (cmd === "plugin:app|version" ? "0.2.3" : null);
    expect(await appVersion()).toBe("0.2.3");
    expect(await checkForUpdate()).toBeNull();
    expect(fake.posted.map((p) => p.text)).toEqual([
      '{"cmd":"plugin:app|version","args":{}}',
      '{"cmd":"plugin:updater|check","args":{"timeout":20000}}',
    ]);
  });

  it("builds an update from the check's reply and installs it by its handle, then restarts", async () => {
    fake.respond = (cmd) => (cmd === "plugin:updater|check" ? offered : null);
    const update = (await checkForUpdate())!;
    expect(update).toMatchObject({ rid: 7, available: true, currentVersion: "0.2.3", version: "0.2.4" });
    expect(update.body).toBe("Faster checks.");

    fake.posted = [];
    fake.respond = () => null;
    await installUpdate(update, () => {});
    expect(fake.posted.map((p) => p.cmd)).toEqual([
      "plugin:updater|download_and_install",
      "plugin:process|restart",
    ]);
    expect(fake.posted[0].text).toMatch(
      /^\{"cmd":"plugin:updater\|download_and_install","args":\{"onEvent":"__CHANNEL__:\d+","rid":7\}\}$/,
    );
    expect(fake.posted[1].args).toEqual({});
  });

  it.each([
    ["check", "plugin:updater|check", "Network error: timed out"],
    ["installation", "plugin:updater|download_and_install", "Signature does not match"],
    ["restart", "plugin:process|restart", "Couldn't restart"],
  ])("rejects with the message of a failed %s and sends nothing after it", async (_, failing, text) => {
    fake.respond = (cmd) => {
      if (cmd === failing) throw new NativeError(text);
      return cmd === "plugin:updater|check" ? offered : null;
    };
    const run = async () => installUpdate((await checkForUpdate())!, () => {});
    await expect(run()).rejects.toBe(text);
    expect(fake.commands().slice(-1)).toEqual([failing]);
  });

  it("refuses to install before a download", async () => {
    await expect(new Update(offered).install()).rejects.toBe(
      "Update.install called before Update.download",
    );
    expect(fake.posted).toEqual([]);
  });
});

describe("the progress of an installation", () => {
  it("counts 1,000 bytes in chunks of 125 up to the restart notice", async () => {
    const values = await install([started(1000), ...Array(8).fill(chunk(125)), finished]);
    expect(values.map(bannerProgressText)).toEqual([
      "Downloading… 0%",
      "Downloading… 13%",
      "Downloading… 25%",
      "Downloading… 38%",
      "Downloading… 50%",
      "Downloading… 63%",
      "Downloading… 75%",
      "Downloading… 88%",
      "Installing, Korvanta will restart…",
      "Installing, Korvanta will restart…",
    ]);
  });

  it.each<[string, DownloadEvent[], ProgressValue[]]>([
    ["no size announced", [started(), chunk(500), chunk(500), finished], [null, null, null, 1]],
    ["a null size", [started(null), chunk(10), finished], [null, null, 1]],
    ["a size of 0", [started(0), chunk(10), finished], [null, null, 1]],
    ["chunks beyond the size", [started(100), chunk(80), chunk(80), finished], [0, 0.8, 1, 1]],
  ])("reports %s as %j", async (_, events, expected) => {
    expect(await install(events)).toEqual(expected);
  });

  it("puts events back in order and ends the channel after the last one", async () => {
    let channel = "";
    const values: ProgressValue[] = [];
    fake.respond = (cmd, args) => {
      if (cmd !== "plugin:updater|download_and_install") return null;
      channel = String(args.onEvent);
      const id = Number(channel.split(":")[1]);
      runCallback(id, { index: 1, message: chunk(50) });
      runCallback(id, { index: 3, end: true });
      runCallback(id, { index: 0, message: started(100) });
      runCallback(id, { index: 2, message: finished });
      return null;
    };
    await installUpdate(new Update(offered), (value) => values.push(value));
    expect(values).toEqual([0, 0.5, 1]);
    expect(isCallbackRegistered(Number(channel.split(":")[1]))).toBe(false);
  });
});

describe("bannerProgressText", () => {
  it.each<[ProgressValue, string]>([
    [null, "Downloading…"],
    [0, "Downloading… 0%"],
    [0.145, "Downloading… 15%"],
    [0.994, "Downloading… 99%"],
    [0.996, "Downloading… 100%"],
    [1, "Installing, Korvanta will restart…"],
  ])("reads %j as %s", (value, text) => {
    expect(bannerProgressText(value)).toBe(text);
  });
});

describe("percent", () => {
  it.each([
    // Exact halves of a percent round up, though their product with 100 may fall below.
    [23, 40, 58],
    [29, 200, 15],
    [1, 8, 13],
    [57_500_000, 100_000_000, 58],
    // A share just below a half, from a large download, rounds down.
    [5_800_000, 40_000_001, 14],
    [28_999_999, 200_000_000, 14],
    [1, 3, 33],
    [2, 3, 67],
  ])("%d of %d bytes is %d percent", (sum, total, expected) => {
    expect(percent(sum / total)).toBe(expected);
  });
});
