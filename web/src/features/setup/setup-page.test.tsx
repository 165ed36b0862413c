import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { deferred, mount, press, settle, submit, type, type Mounted } from "../../test/dom";
import { SetupPage } from "./setup-page";

// The other cards of the page have tests of their own; here they stand in
// by name, so the connection card's calls are the only ones sent.
vi.mock("./anthropic-key-card", () => ({
  AnthropicKeyCard: () => <section className="stand-in">AnthropicKeyCard</section>,
}));
vi.mock("./background-checks-card", () => ({
  BackgroundChecksCard: () => <section className="stand-in">BackgroundChecksCard</section>,
}));
vi.mock("./backup-card", () => ({ BackupCard: () => <section className="stand-in">BackupCard</section> }));
vi.mock("./updates-card", () => ({ UpdatesCard: () => <section className="stand-in">UpdatesCard</section> }));

let fake: FakeBridge;
let page: Mounted | null = null;

beforeEach(() => {
  fake = installFakeBridge();
});
afterEach(() => {
  page?.unmount();
  page = null;
  fake.uninstall();
});

// The version calls that the first-run card makes on a fresh database as it shows.
const recordVersion = [
  '{"cmd":"plugin:app|version","args":{}}',
  '{"cmd":"get_last_seen_version","args":{}}',
  '{"cmd":"set_last_seen_version","args":{"version":"0.2.3"}}',
];

/** The native side of the version calls: runs 0.2.3 and has `lastSeen` stored. */
function versions(lastSeen: string | null | NativeError, then: (cmd: string) => unknown) {
  fake.respond = (cmd) => {
    if (cmd === "plugin:app|version") return "0.2.3";
    if (cmd === "get_last_seen_version") {
      if (lastSeen instanceof NativeError) throw lastSeen;
      return lastSeen;
    }
    return then(cmd);
  };
}

async function fillAndConnect(login: string, password: string) {
  await type(page!.q<HTMLInputElement>('input[type="text"]')!, login);
  await type(page!.q<HTMLInputElement>('input[type="password"]')!, password);
  await submit(page!.q<HTMLFormElement>("form")!);
}

describe("SetupPage as the first-run card", () => {
  it("shows the welcome heading and the form, and nothing of the page in the shell", async () => {
    versions(null, () => null);
    page = await mount(<SetupPage firstRun onConnected={() => {}} />);
    expect(page.q("section.card.narrow h1")?.textContent).toBe("Welcome to Korvanta");
    expect(page.q("form.stack button[type=submit]")?.textContent).toBe("Connect & test");
    expect(page.container.textContent).not.toContain("Check current connection");
    expect(page.container.textContent).not.toContain("Remove saved login");
    expect(page.all(".stand-in")).toEqual([]);
    // Showing the card only records the running version of a fresh database.
    expect(fake.posted.map((p) => p.text)).toEqual(recordVersion);
  });

  it("saves the login as typed, tests it, then shows the account and balance and empties the password", async () => {
    versions(null, (cmd) => (cmd === "test_connection" ? { login: "me@x.io", balance_usd: 0 } : null));
    const onConnected = vi.fn();
    page = await mount(<SetupPage firstRun onConnected={onConnected} />);
    await fillAndConnect(" me@x.io ", "secret");
    expect(fake.posted.map((p) => p.text)).toEqual([
      ...recordVersion,
      '{"cmd":"save_credentials","args":{"login":" me@x.io ","password":"secret"}}',
      '{"cmd":"test_connection","args":{}}',
    ]);
    expect(page.q(".success strong")?.textContent).toBe("Connected as me@x.io");
    expect(page.q(".success")?.textContent).toContain("Balance: $0");
    expect(page.q("form")).toBeNull();
    await press(page.container, "Continue");
    expect(onConnected).toHaveBeenCalledTimes(1);
  });

  it("shows a refused login's text, clears the saved login and keeps both inputs", async () => {
    versions("0.2.3", (cmd) => {
      if (cmd === "test_connection") throw new NativeError("DataForSEO error 401: Login or password is wrong");
      return null;
    });
    page = await mount(<SetupPage firstRun onConnected={() => {}} />);
    await fillAndConnect("me@x.io", "wrong");
    expect(fake.commands()).toEqual([
      "plugin:app|version",
      "get_last_seen_version",
      "save_credentials",
      "test_connection",
      "clear_credentials",
    ]);
    expect(page.q("p.error")?.textContent).toBe("DataForSEO error 401: Login or password is wrong");
    expect(page.q<HTMLInputElement>('input[type="text"]')!.value).toBe("me@x.io");
    expect(page.q<HTMLInputElement>('input[type="password"]')!.value).toBe("wrong");
    expect(page.q(".success")).toBeNull();
  });

  // The test connection books a paid request, which on a database without a
  // stored version reads as data of an earlier version: a fresh database
  // records the running version when the card shows, data from before the
  // what's-new card keeps its announcement, and no failure here keeps the
  // user from connecting.
  it.each<[string, string | null | NativeError, boolean, unknown[]]>([
    ["a fresh database", null, false, [{ version: "0.2.3" }]],
    ["an empty stored version", "", false, [{ version: "0.2.3" }]],
    ["data from before the card existed", "an earlier version", false, []],
    ["a stored version", "0.2.2", false, []],
    ["a failed read", new NativeError("DB lock poisoned"), false, []],
    ["a failed write", null, true, [{ version: "0.2.3" }]],
  ])("records the running version before the test on %s", async (_, lastSeen, writeFails, written) => {
    versions(lastSeen, (cmd) => {
      if (cmd === "set_last_seen_version" && writeFails) throw new NativeError("DB lock poisoned");
      return cmd === "test_connection" ? { login: "me@x.io", balance_usd: 1 } : null;
    });
    page = await mount(<SetupPage firstRun onConnected={() => {}} />);
    await fillAndConnect("me@x.io", "secret");
    expect(fake.posted.filter((p) => p.cmd === "set_last_seen_version").map((p) => p.args)).toEqual(written);
    expect(fake.commands().slice(-2)).toEqual(["save_credentials", "test_connection"]);
    expect(page.q(".success strong")?.textContent).toBe("Connected as me@x.io");
  });

  it("reads Testing… on a disabled button while the save runs", async () => {
    const save = deferred();
    versions("0.2.3", (cmd) => (cmd === "save_credentials" ? save.promise : { login: "a", balance_usd: 1 }));
    page = await mount(<SetupPage firstRun onConnected={() => {}} />);
    await fillAndConnect("a", "b");
    const submitButton = page.q<HTMLButtonElement>("button[type=submit]")!;
    expect(submitButton.textContent).toBe("Testing…");
    expect(submitButton.disabled).toBe(true);
    save.resolve(null);
    await settle();
    expect(page.q(".success")?.textContent).toContain("Balance: $1.00");
  });

  it("sends nothing while a required input is empty", async () => {
    versions("0.2.3", () => null);
    page = await mount(<SetupPage firstRun onConnected={() => {}} />);
    await type(page.q<HTMLInputElement>('input[type="text"]')!, "me@x.io");
    await submit(page.q<HTMLFormElement>("form")!);
    expect(fake.commands()).toEqual(["plugin:app|version", "get_last_seen_version"]);
  });
});

describe("SetupPage in the shell", () => {
  it("follows the connection card with the other four cards, in order", async () => {
    page = await mount(<SetupPage onConnected={() => {}} onDisconnected={() => {}} />);
    expect(page.all(".stand-in").map((card) => card.textContent)).toEqual([
      "AnthropicKeyCard",
      "BackgroundChecksCard",
      "BackupCard",
      "UpdatesCard",
    ]);
    expect(page.container.firstElementChild?.querySelector("h1")?.textContent).toBe("Setup");
  });

  it("checks the current connection without changing the saved login", async () => {
    fake.respond = () => ({ login: "saved@x.io", balance_usd: 12.5 });
    page = await mount(<SetupPage onConnected={() => {}} onDisconnected={() => {}} />);
    expect(page.q("h1")?.textContent).toBe("Setup");
    await press(page.container, "Check current connection");
    expect(fake.commands()).toEqual(["test_connection"]);
    expect(page.q(".success strong")?.textContent).toBe("Connected as saved@x.io");
    expect(page.container.textContent).not.toContain("Check current connection");
  });

  it("keeps the earlier result above the error when a refresh fails", async () => {
    let fail = false;
    fake.respond = () => {
      if (fail) throw new NativeError("Network error: timed out");
      return { login: "saved@x.io", balance_usd: 3 };
    };
    page = await mount(<SetupPage onConnected={() => {}} />);
    await press(page.container, "Check current connection");
    fail = true;
    await press(page.container, "Refresh balance");
    expect(page.q(".success strong")?.textContent).toBe("Connected as saved@x.io");
    expect(page.q("p.error")?.textContent).toBe("Network error: timed out");
  });

  it("hands over after the saved login is removed, and shows nothing when that fails", async () => {
    const onDisconnected = vi.fn();
    page = await mount(<SetupPage onConnected={() => {}} onDisconnected={onDisconnected} />);
    await press(page.container, "Remove saved login");
    expect(fake.commands()).toEqual(["clear_credentials"]);
    expect(onDisconnected).toHaveBeenCalledTimes(1);

    fake.respond = () => {
      throw new NativeError("Keychain error: locked");
    };
    await press(page.container, "Remove saved login");
    expect(onDisconnected).toHaveBeenCalledTimes(1);
    expect(page.q("p.error")).toBeNull();
  });
});
