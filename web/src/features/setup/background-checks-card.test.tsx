import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { deferred, mount, settle, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { BackgroundChecksCard } from "./background-checks-card";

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

const keepLabel = "Keep Korvanta running in the menu bar when you close the window";
const notifyLabel = "Notify me when a video's rank changes a lot";

function box(label: string): HTMLInputElement {
  const found = card!.all("label.inline.top-gap").find((l) => l.textContent === label);
  if (!found) throw new Error(`no switch "${label}"`);
  return found.querySelector("input[type=checkbox]")!;
}

async function toggle(label: string) {
  await act(async () => {
    box(label).click();
  });
  await settle();
}

const state = () => [keepLabel, notifyLabel].map((label) => [box(label).checked, box(label).disabled]);

describe("BackgroundChecksCard", () => {
  it("asks for both settings at once and shows both checked and disabled until they answer", async () => {
    const keep = deferred<boolean>();
    const notify = deferred<boolean>();
    fake.respond = (cmd) => (cmd === "get_keep_running" ? keep.promise : notify.promise);
    card = await mount(<BackgroundChecksCard />);
    expect(fake.commands()).toEqual(["get_keep_running", "get_notify_rank_changes"]);
    expect(state()).toEqual([
      [true, true],
      [true, true],
    ]);
    keep.resolve(false);
    await settle();
    expect(state()).toEqual([
      [false, false],
      [true, true],
    ]);
  });

  it.each<[string, unknown, boolean]>([
    ["on", true, true],
    ["off", false, false],
    ["a failure, as on", new NativeError("DB lock poisoned"), true],
  ])("shows a setting read as %s", async (_, reply, checked) => {
    fake.respond = () => {
      if (reply instanceof Error) throw reply;
      return reply;
    };
    card = await mount(<BackgroundChecksCard />);
    expect(state()).toEqual([
      [checked, false],
      [checked, false],
    ]);
    expect(card.q("p.error")).toBeNull();
  });

  it.each([
    [keepLabel, "set_keep_running"],
    [notifyLabel, "set_notify_rank_changes"],
  ])("stores %s and reverts it with the error when the save fails", async (label, command) => {
    let fail = false;
    fake.respond = (cmd) => {
      if (cmd.startsWith("get_")) return true;
      if (fail) throw new NativeError("DB lock poisoned");
      return null;
    };
    card = await mount(<BackgroundChecksCard />);
    await toggle(label);
    expect(box(label).checked).toBe(false);
    expect(fake.posted.slice(-1).map((p) => p.text)).toEqual([
      `{"cmd":"${command}","args":{"enabled":false}}`,
    ]);

    fail = true;
    await toggle(label);
    expect(fake.posted.slice(-1).map((p) => p.args)).toEqual([{ enabled: true }]);
    expect(box(label).checked).toBe(false);
    expect(card.q("p.error")?.textContent).toBe("DB lock poisoned");

    fail = false;
    await toggle(label);
    expect(box(label).checked).toBe(true);
    expect(card.q("p.error")).toBeNull();
  });

  it("follows the click before the native side answers", async () => {
    const saving = deferred();
    fake.respond = (cmd) => (cmd.startsWith("get_") ? true : saving.promise);
    card = await mount(<BackgroundChecksCard />);
    await toggle(notifyLabel);
    expect(box(notifyLabel).checked).toBe(false);
    saving.reject(new NativeError("Database error: disk I/O error"));
    await settle();
    expect(box(notifyLabel).checked).toBe(true);
    expect(card.q("p.error")?.textContent).toBe("Database error: disk I/O error");
  });
});
