import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { button, deferred, mount, press, settle, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { BackupCard } from "./backup-card";
import { reloadPage } from "./reload-page";

vi.mock("./reload-page", () => ({ reloadPage: vi.fn() }));

let fake: FakeBridge;
let card: Mounted | null = null;

beforeEach(() => {
  fake = installFakeBridge();
  vi.mocked(reloadPage).mockClear();
});
afterEach(() => {
  card?.unmount();
  card = null;
  fake.uninstall();
});

const downloads = "/home/ada/Downloads";
const saved = () => card!.q("p.success.top-gap.row-between")?.textContent ?? null;
const confirmation = () => card!.q(".notice.warn.top-gap.stack");
const error = () => card!.q("p.error")?.textContent ?? null;

/** The native side: `replies` answers commands by name (a function may fail). */
function native(replies: Record<string, (args: Record<string, unknown>) => unknown>) {
  fake.respond = (cmd, args) => replies[cmd]?.(args) ?? null;
}
const fail = (text: string) => () => {
  throw new NativeError(text);
};

describe("BackupCard", () => {
  it("saves backups and names the newest, with Show file revealing it", async () => {
    const names = ["Korvanta-backup-2026-04-01.korvanta", "Korvanta-backup-2026-04-01-2.korvanta"];
    let n = 0;
    native({ backup_data: () => `${downloads}/${names[n++]}` });
    card = await mount(<BackupCard />);
    expect(saved()).toBeNull();

    await press(card.container, "Back up my data");
    expect(saved()).toBe("Saved to Downloads as Korvanta-backup-2026-04-01.korvanta.Show file");
    expect(card.q("p.success strong")?.textContent).toBe("Korvanta-backup-2026-04-01.korvanta");

    await press(card.container, "Back up my data");
    expect(card.q("p.success strong")?.textContent).toBe("Korvanta-backup-2026-04-01-2.korvanta");

    await press(card.container, "Show file");
    expect(fake.posted.slice(-1).map((p) => p.text)).toEqual([
      `{"cmd":"reveal_file","args":{"path":"${downloads}/Korvanta-backup-2026-04-01-2.korvanta"}}`,
    ]);
    expect(error()).toBeNull();
  });

  it.each([
    ["a failed backup", "backup_data", "Too many backups with the same name today.", null],
    [
      "a file moved out of Downloads",
      "reveal_file",
      "That file is no longer in Downloads.",
      "Saved to Downloads as Korvanta-backup-2026-04-01.korvanta.Show file",
    ],
  ])("shows %s with the native text", async (_, failing, text, savedLine) => {
    native({
      backup_data: () => `${downloads}/Korvanta-backup-2026-04-01.korvanta`,
      [failing]: fail(text),
    });
    card = await mount(<BackupCard />);
    await press(card.container, "Back up my data");
    if (failing === "reveal_file") await press(card.container, "Show file");
    expect(error()).toBe(text);
    expect(saved()).toBe(savedLine);
  });

  it("disables the backup and restore buttons while a backup runs, but not Show file", async () => {
    const second = deferred<string>();
    let n = 0;
    native({ backup_data: () => (n++ === 0 ? `${downloads}/a.korvanta` : second.promise) });
    card = await mount(<BackupCard />);
    await press(card.container, "Back up my data");
    await press(card.container, "Back up my data");
    expect(button(card.container, "Back up my data").disabled).toBe(true);
    expect(button(card.container, "Restore from backup…").disabled).toBe(true);
    expect(saved()).toBeNull();
    second.resolve(`${downloads}/b.korvanta`);
    await settle();
    expect(button(card.container, "Back up my data").disabled).toBe(false);
    expect(card.q("p.success strong")?.textContent).toBe("b.korvanta");
    expect(button(card.container, "Show file").disabled).toBe(false);
  });

  it("asks the open dialog for a Korvanta backup and confirms the picked file inline", async () => {
    native({ "plugin:dialog|open": () => "/media/usb/Korvanta-backup-2026-03-30.korvanta" });
    card = await mount(<BackupCard />);
    await press(card.container, "Restore from backup…");
    expect(fake.posted.map((p) => p.text)).toEqual([
      '{"cmd":"plugin:dialog|open","args":{"options":{"multiple":false,"directory":false,' +
        '"filters":[{"name":"Korvanta backup","extensions":["korvanta"]}]}}}',
    ]);
    expect(confirmation()?.querySelector("span")?.textContent).toBe(
      "Restore Korvanta-backup-2026-03-30.korvanta? This replaces all data in Korvanta on this " +
        "computer with the backup's. Back up first if you want to keep the current data.",
    );
    expect([...confirmation()!.querySelectorAll("strong")].map((s) => s.textContent)).toEqual([
      "Korvanta-backup-2026-03-30.korvanta",
      "replaces all data",
    ]);

    await press(card.container, "Cancel");
    expect(confirmation()).toBeNull();
    expect(fake.commands()).toEqual(["plugin:dialog|open"]);
  });

  it.each<[string, () => unknown]>([
    ["cancelled", () => null],
    ["failing", fail("dialog failed")],
  ])("leaves the card as it was, with no error, when the dialog is %s", async (_, answer) => {
    native({ backup_data: fail("Database error: disk full"), "plugin:dialog|open": answer });
    card = await mount(<BackupCard />);
    await press(card.container, "Back up my data");
    expect(error()).toBe("Database error: disk full");
    await press(card.container, "Restore from backup…");
    expect(error()).toBeNull();
    expect(confirmation()).toBeNull();
  });

  it("restores the picked file and reloads the page, Restoring… until then", async () => {
    const restoring = deferred();
    native({
      "plugin:dialog|open": () => "/home/ada/old.korvanta",
      restore_data: () => restoring.promise,
    });
    card = await mount(<BackupCard />);
    await press(card.container, "Restore from backup…");
    await press(card.container, "Replace with backup");
    expect(fake.posted.slice(-1).map((p) => p.text)).toEqual([
      '{"cmd":"restore_data","args":{"path":"/home/ada/old.korvanta"}}',
    ]);
    expect(button(card.container, "Restoring…").disabled).toBe(true);
    expect(button(card.container, "Cancel").disabled).toBe(true);
    expect(reloadPage).not.toHaveBeenCalled();
    restoring.resolve(null);
    await settle();
    expect(reloadPage).toHaveBeenCalledTimes(1);
    expect(button(card.container, "Restoring…").disabled).toBe(true);
  });

  it("keeps the confirmation open with the native text when the restore is refused", async () => {
    native({
      "plugin:dialog|open": () => "/home/ada/notes.korvanta",
      restore_data: fail("That file isn't a Korvanta backup."),
    });
    card = await mount(<BackupCard />);
    await press(card.container, "Restore from backup…");
    await press(card.container, "Replace with backup");
    expect(error()).toBe("That file isn't a Korvanta backup.");
    expect(confirmation()).not.toBeNull();
    expect(button(card.container, "Replace with backup").disabled).toBe(false);
    expect(reloadPage).not.toHaveBeenCalled();
  });
});
