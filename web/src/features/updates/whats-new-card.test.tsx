import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mount, press, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { WhatsNewCard } from "./whats-new-card";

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

const builtInNotes = [
  "New: after each update, a short card shows what changed.",
  "Visibility over time: the Rank tracker and client report chart keywords in the top 10 and " +
    "your average position, day by day.",
];

/** The native side: runs `running`, has `lastSeen` stored (or fails where asked). */
function native(running: string, lastSeen: string | null | Error) {
  fake.respond = (cmd) => {
    if (cmd === "plugin:app|version") return running;
    if (cmd === "get_last_seen_version") {
      if (lastSeen instanceof Error) throw lastSeen;
      return lastSeen;
    }
    return null;
  };
}

const writes = () => fake.posted.filter((p) => p.cmd === "set_last_seen_version").map((p) => p.args);

describe("WhatsNewCard", () => {
  // running, stored, then what shows: title, notes, hint, and what is written.
  it.each<[string, string, string | null, string | null, string[], string | null, unknown[]]>([
    ["a fresh database", "0.2.3", null, null, [], null, [{ version: "0.2.3" }]],
    ["an empty stored version", "0.2.3", "", null, [], null, [{ version: "0.2.3" }]],
    [
      "data without a stored version",
      "0.2.3",
      "an earlier version",
      "Korvanta updated to 0.2.3",
      builtInNotes,
      null,
      [],
    ],
    [
      "an update to the version with built-in notes",
      "0.2.3",
      "0.2.2",
      "Korvanta updated to 0.2.3",
      builtInNotes,
      null,
      [],
    ],
    [
      "an update to a version without built-in notes",
      "0.2.4",
      "0.2.3",
      "Korvanta updated to 0.2.4",
      [],
      "Updated from 0.2.3.",
      [],
    ],
    [
      "data without a stored version, running one without notes",
      "0.2.4",
      "an earlier version",
      "Korvanta updated to 0.2.4",
      [],
      "Updated from an earlier version.",
      [],
    ],
    ["the same version as last time", "0.2.3", "0.2.3", null, [], null, []],
  ])("shows %s", async (_, running, lastSeen, title, notes, hint, written) => {
    native(running, lastSeen);
    card = await mount(<WhatsNewCard />);
    expect(card.q(".notice.whats-new .row-between strong")?.textContent ?? null).toBe(title);
    expect(card.all(".whats-new ul li").map((li) => li.textContent)).toEqual(notes);
    expect(card.q(".whats-new p.hint")?.textContent ?? null).toBe(hint);
    expect(writes()).toEqual(written);
    if (title === null) expect(card.container.innerHTML).toBe("");
  });

  it("stores the running version on Hide, and hides even when that fails", async () => {
    for (const fails of [false, true]) {
      native("0.2.4", "0.2.3");
      const respond = fake.respond;
      fake.respond = (cmd, args) => {
        if (cmd === "set_last_seen_version" && fails) throw new NativeError("DB lock poisoned");
        return respond(cmd, args);
      };
      card = await mount(<WhatsNewCard />);
      await press(card.container, "Hide");
      expect(fake.posted.slice(-1).map((p) => p.text)).toEqual([
        '{"cmd":"set_last_seen_version","args":{"version":"0.2.4"}}',
      ]);
      expect(card.container.innerHTML).toBe("");
      card.unmount();
      card = null;
      fake.posted = [];
    }
  });

  it.each([
    ["the version", "plugin:app|version"],
    ["the last-seen version", "get_last_seen_version"],
  ])("stays silent and stores nothing when reading %s fails", async (_, failing) => {
    fake.respond = (cmd) => {
      if (cmd === failing) throw new NativeError("DB lock poisoned");
      return cmd === "plugin:app|version" ? "0.2.3" : null;
    };
    card = await mount(<WhatsNewCard />);
    expect(card.container.innerHTML).toBe("");
    expect(writes()).toEqual([]);
  });
});
