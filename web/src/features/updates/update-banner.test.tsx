import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, mount, press, settle, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, sendOnChannel, type FakeBridge } from "../../test/fake-bridge";
import { UpdateBanner } from "./update-banner";
import { updateCheckInterval, type DownloadEvent } from "./updater";

let fake: FakeBridge;
let banner: Mounted | null = null;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  fake = installFakeBridge();
});
afterEach(() => {
  banner?.unmount();
  banner = null;
  fake.uninstall();
  vi.useRealTimers();
});

const offer = (version: string, body?: string | null) => ({
  rid: 3,
  available: true,
  currentVersion: "0.2.3",
  version,
  date: null,
  body,
  rawJson: {},
});

/** Answers each check with the next of `replies` (the last one repeats). */
function checksAnswer(...replies: unknown[]) {
  let n = 0;
  fake.respond = (cmd) => {
    if (cmd !== "plugin:updater|check") return null;
    const reply = replies[Math.min(n++, replies.length - 1)];
    if (reply instanceof Error) throw reply;
    return reply;
  };
}

async function nextCheck() {
  await act(async () => {
    vi.advanceTimersByTime(updateCheckInterval);
  });
  await settle();
}

const checks = () => fake.commands().filter((c) => c === "plugin:updater|check").length;
const buttons = () => banner!.all("button").map((b) => b.textContent);
const title = () => banner!.q(".notice.update-banner .row-between strong")?.textContent ?? null;

describe("UpdateBanner", () => {
  it.each<[string, unknown, string | null, string[]]>([
    ["no newer version", null, null, []],
    ["a failed check", new NativeError("Network error: offline"), null, []],
    [
      "an offer with notes",
      offer("0.2.4", "Faster checks."),
      "Korvanta 0.2.4 is available.",
      ["What's new", "Update and restart", "Later"],
    ],
    [
      "an offer without notes",
      offer("0.2.4"),
      "Korvanta 0.2.4 is available.",
      ["Update and restart", "Later"],
    ],
    [
      "an offer with empty notes",
      offer("0.2.4", ""),
      "Korvanta 0.2.4 is available.",
      ["Update and restart", "Later"],
    ],
  ])("shows %s as its title and buttons", async (_, reply, expectedTitle, expectedButtons) => {
    checksAnswer(reply);
    banner = await mount(<UpdateBanner />);
    expect(title()).toBe(expectedTitle);
    expect(buttons()).toEqual(expectedButtons);
    expect(banner.q("p.error")).toBeNull();
    if (expectedTitle === null) expect(banner.container.innerHTML).toBe("");
  });

  it("unfolds the notes with their line breaks and folds them again", async () => {
    checksAnswer(offer("0.2.4", "Faster checks.\nFewer clicks."));
    banner = await mount(<UpdateBanner />);
    expect(banner.q(".update-notes")).toBeNull();
    await press(banner.container, "What's new");
    expect(banner.q("p.update-notes")?.textContent).toBe("Faster checks.\nFewer clicks.");
    await press(banner.container, "Hide");
    expect(banner.q(".update-notes")).toBeNull();
    expect(buttons()[0]).toBe("What's new");
  });

  it("checks again every 6 hours: Later hides that version only, a newer one shows again", async () => {
    checksAnswer(offer("0.2.4"), offer("0.2.4"), offer("0.2.5"), null);
    banner = await mount(<UpdateBanner />);
    expect(checks()).toBe(1);
    await press(banner.container, "Later");
    expect(banner.container.innerHTML).toBe("");

    await nextCheck();
    expect(checks()).toBe(2);
    expect(banner.container.innerHTML).toBe("");

    await nextCheck();
    expect(title()).toBe("Korvanta 0.2.5 is available.");

    await nextCheck();
    expect(banner.container.innerHTML).toBe("");

    banner.unmount();
    banner = null;
    await nextCheck();
    expect(checks()).toBe(4);
  });

  it("shows the download's progress in text and bar, then restarts", async () => {
    let channel: unknown = null;
    const installing = deferred();
    fake.respond = (cmd, args) => {
      if (cmd === "plugin:updater|check") return offer("0.2.4", "Notes");
      if (cmd === "plugin:updater|download_and_install") {
        channel = args.onEvent;
        return installing.promise;
      }
      return null;
    };
    banner = await mount(<UpdateBanner />);
    await press(banner.container, "Update and restart");

    const hint = () => banner!.q(".row-actions .hint")?.textContent;
    const bar = () => banner!.q<HTMLElement>(".progress i")?.style.width ?? null;
    expect([hint(), bar()]).toEqual(["Downloading… 0%", "0%"]);
    expect(buttons()).toEqual(["What's new"]);

    const steps: [DownloadEvent, string, string | null][] = [
      [{ event: "Started", data: { contentLength: 1000 } }, "Downloading… 0%", "0%"],
      [{ event: "Progress", data: { chunkLength: 125 } }, "Downloading… 13%", "13%"],
      [{ event: "Progress", data: { chunkLength: 125 } }, "Downloading… 25%", "25%"],
      [{ event: "Progress", data: { chunkLength: 625 } }, "Downloading… 88%", "88%"],
      [{ event: "Progress", data: { chunkLength: 125 } }, "Installing, Korvanta will restart…", "100%"],
      [{ event: "Finished" }, "Installing, Korvanta will restart…", "100%"],
    ];
    for (const [event, text, width] of steps) {
      await act(async () => sendOnChannel(channel, [event]));
      expect([hint(), bar()]).toEqual([text, width]);
    }

    // The notes toggle still works while installing.
    await press(banner.container, "What's new");
    expect(banner.q(".update-notes")?.textContent).toBe("Notes");

    installing.resolve(null);
    await settle();
    expect(fake.commands().slice(-1)).toEqual(["plugin:process|restart"]);
  });

  it("shows no bar while the download's size is unknown", async () => {
    let channel: unknown = null;
    fake.respond = (cmd, args) => {
      if (cmd === "plugin:updater|check") return offer("0.2.4");
      if (cmd === "plugin:updater|download_and_install") channel = args.onEvent;
      return cmd === "plugin:updater|download_and_install" ? new Promise(() => {}) : null;
    };
    banner = await mount(<UpdateBanner />);
    await press(banner.container, "Update and restart");
    await act(async () =>
      sendOnChannel(channel, [
        { event: "Started", data: {} },
        { event: "Progress", data: { chunkLength: 400 } },
      ]),
    );
    expect(banner.q(".row-actions .hint")?.textContent).toBe("Downloading…");
    expect(banner.q(".progress")).toBeNull();
    await act(async () => sendOnChannel(channel, [{ event: "Finished" }]));
    expect(banner.q(".row-actions .hint")?.textContent).toBe("Installing, Korvanta will restart…");
    expect(banner.q<HTMLElement>(".progress i")?.style.width).toBe("100%");
  });

  it("offers the update again with the failure's text when the installation fails", async () => {
    fake.respond = (cmd) => {
      if (cmd === "plugin:updater|check") return offer("0.2.4");
      if (cmd === "plugin:updater|download_and_install") {
        throw new NativeError("The signature doesn't match");
      }
      return null;
    };
    banner = await mount(<UpdateBanner />);
    await press(banner.container, "Update and restart");
    expect(banner.q("p.error")?.textContent).toBe(
      "The update couldn't be installed: The signature doesn't match. " +
        "Try again, or download it from korvanta.app.",
    );
    expect(buttons()).toEqual(["Update and restart", "Later"]);
    expect(banner.q(".progress")).toBeNull();
    expect(fake.commands()).not.toContain("plugin:process|restart");

    await press(banner.container, "Update and restart");
    expect(fake.commands().filter((c) => c === "plugin:updater|download_and_install")).toHaveLength(2);
  });
});
