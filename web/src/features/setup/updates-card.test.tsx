import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { button, deferred, mount, press, settle, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, sendOnChannel, type FakeBridge } from "../../test/fake-bridge";
import type { DownloadEvent } from "../updates/updater";
import { UpdatesCard } from "./updates-card";

let fake: FakeBridge;
let card: Mounted | null = null;

beforeEach(() => {
  fake = installFakeBridge();
});
afterEach(() => {
  card?.unmount();
  card = null;
  fake.uninstall();
});

const offer = { rid: 9, available: true, currentVersion: "0.2.3", version: "0.2.4", rawJson: {} };

/** The native side: the running version, the check's answer and the installation's. */
function native(check: () => unknown, install: (channel: unknown) => unknown = () => null) {
  fake.respond = (cmd, args) => {
    if (cmd === "plugin:app|version") return "0.2.3";
    if (cmd === "plugin:updater|check") return check();
    if (cmd === "plugin:updater|download_and_install") return install(args.onEvent);
    return null;
  };
}

const line = (selector: string) => card!.q(selector)?.textContent ?? null;
const buttons = () => card!.all<HTMLButtonElement>(".row button").map((b) => [b.textContent, b.disabled]);

describe("UpdatesCard", () => {
  it.each<[string, () => unknown, string]>([
    ["the running version", () => "0.2.3", "0.2.3"],
    ["… when the version can't be read", () => Promise.reject(new NativeError("no")), "…"],
  ])("names %s", async (_, version, shown) => {
    fake.respond = (cmd) => (cmd === "plugin:app|version" ? version() : null);
    card = await mount(<UpdatesCard />);
    expect(line("section.card.narrow.top-gap h2")).toBe("Updates");
    expect(line("p.muted")).toBe(
      `You're using Korvanta ${shown}. Korvanta checks for updates when it opens and every few hours.`,
    );
    expect(buttons()).toEqual([["Check for updates", false]]);
  });

  it.each<[string, () => unknown, (string | boolean)[][], string | null, string | null]>([
    ["the newest version", () => null, [["Check for updates", false]], "Korvanta is up to date.", null],
    ["an update", () => offer, [["Update to 0.2.4 and restart", false]], null, null],
    [
      "a failure",
      () => {
        throw new NativeError("Network error: offline");
      },
      [["Check for updates", false]],
      null,
      "Couldn't check for updates: Network error: offline",
    ],
  ])("ends a check that finds %s", async (_, check, afterButtons, success, error) => {
    const answer = deferred();
    native(() => answer.promise);
    card = await mount(<UpdatesCard />);
    await press(card.container, "Check for updates");
    expect(buttons()).toEqual([["Checking…", true]]);
    try {
      answer.resolve(check());
    } catch (failure) {
      answer.reject(failure);
    }
    await settle();
    expect(buttons()).toEqual(afterButtons);
    expect(line("p.success.top-gap")).toBe(success);
    expect(line("p.error")).toBe(error);
  });

  it.each<[string, DownloadEvent[], string[]]>([
    [
      "an announced size",
      [
        { event: "Started", data: { contentLength: 1000 } },
        { event: "Progress", data: { chunkLength: 125 } },
        { event: "Progress", data: { chunkLength: 875 } },
        { event: "Finished" },
      ],
      [
        "Downloading… 0%",
        "Downloading… 13%",
        "Installing, Korvanta will restart…",
        "Installing, Korvanta will restart…",
      ],
    ],
    [
      "no size",
      [
        { event: "Started", data: { contentLength: null } },
        { event: "Progress", data: { chunkLength: 125 } },
        { event: "Finished" },
      ],
      ["Downloading… ", "Downloading… ", "Installing, Korvanta will restart…"],
    ],
  ])("counts the installation of a download with %s", async (_, events, texts) => {
    let channel: unknown = null;
    native(
      () => offer,
      (given) => {
        channel = given;
        return new Promise(() => {});
      },
    );
    card = await mount(<UpdatesCard />);
    await press(card.container, "Check for updates");
    await press(card.container, "Update to 0.2.4 and restart");
    expect(buttons()).toEqual([["Check for updates", true]]);
    const seen: (string | null)[] = [];
    for (const event of events) {
      await act(async () => sendOnChannel(channel, [event]));
      seen.push(line("p.hint.top-gap"));
    }
    expect(seen).toEqual(texts);
  });

  it("offers the same update again with the failure's text when the installation fails", async () => {
    native(
      () => offer,
      () => {
        throw new NativeError("The signature doesn't match");
      },
    );
    card = await mount(<UpdatesCard />);
    await press(card.container, "Check for updates");
    await press(card.container, "Update to 0.2.4 and restart");
    expect(line("p.error")).toBe("The update couldn't be installed: The signature doesn't match");
    expect(buttons()).toEqual([["Update to 0.2.4 and restart", false]]);
    expect(line("p.hint")).toBeNull();
    expect(fake.commands()).not.toContain("plugin:process|restart");
    await press(card.container, "Update to 0.2.4 and restart");
    expect(line("p.error")).toBe("The update couldn't be installed: The signature doesn't match");
  });

  it("restarts after a successful installation", async () => {
    native(() => offer);
    card = await mount(<UpdatesCard />);
    await press(card.container, "Check for updates");
    await press(card.container, "Update to 0.2.4 and restart");
    expect(fake.commands().slice(-2)).toEqual([
      "plugin:updater|download_and_install",
      "plugin:process|restart",
    ]);
    expect(button(card.container, "Check for updates").disabled).toBe(true);
  });
});
