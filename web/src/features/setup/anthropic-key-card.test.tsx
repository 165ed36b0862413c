import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { deferred, mount, press, settle, submit, type, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { AnthropicKeyCard } from "./anthropic-key-card";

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

/** The native side with a key store: `accepts` decides what a save answers. */
function keychain(saved: boolean, accepts: (key: string) => string | null = () => null) {
  let has = saved;
  fake.respond = (cmd, args) => {
    switch (cmd) {
      case "has_anthropic_key":
        return has;
      case "save_anthropic_key": {
        const refusal = accepts(String(args.key));
        if (refusal !== null) throw new NativeError(refusal);
        has = true;
        return null;
      }
      case "clear_anthropic_key":
        has = false;
        return null;
    }
    return null;
  };
  return { has: () => has };
}

const input = () => card!.q<HTMLInputElement>("form input")!;
const success = () => card!.q("p.success")?.textContent ?? null;

async function saveKey(key: string) {
  await type(input(), key);
  await submit(card!.q<HTMLFormElement>("form")!);
}

describe("AnthropicKeyCard", () => {
  it("shows the form while has_anthropic_key has not answered, and the saved line once it says so", async () => {
    const has = deferred<boolean>();
    fake.respond = () => has.promise;
    card = await mount(<AnthropicKeyCard />);
    expect(card.q("section.card.narrow.top-gap h2")?.textContent).toBe("AI suggestions (optional)");
    expect(card.q("p.muted")?.textContent).toBe(
      "Video audits can suggest better titles, descriptions and tags using Claude. Add your own " +
        "Anthropic API key; you pay Anthropic directly (usually a few cents per suggestion). The " +
        "key is stored in this computer's keychain and only sent to api.anthropic.com.",
    );
    expect(input()).toMatchObject({ type: "password", placeholder: "sk-ant-…", required: true });
    expect(input().getAttribute("autocomplete")).toBe("off");
    expect(card.q("form p.hint")?.textContent).toBe("Create one at console.anthropic.com → API Keys.");
    has.resolve(true);
    await settle();
    expect(success()).toBe("An Anthropic API key is saved.");
    expect(card.q("form")).toBeNull();
  });

  it("counts a failed has_anthropic_key as no key, and shows nothing of it", async () => {
    fake.respond = () => {
      throw new NativeError("Keychain error: locked");
    };
    card = await mount(<AnthropicKeyCard />);
    expect(card.q("form")).not.toBeNull();
    expect(card.q("p.error")).toBeNull();
  });

  it("saves a key as typed and shows it working with the input emptied", async () => {
    const store = keychain(false);
    card = await mount(<AnthropicKeyCard />);
    await saveKey("  sk-ant-good  ");
    expect(fake.posted.slice(-1).map((p) => p.text)).toEqual([
      '{"cmd":"save_anthropic_key","args":{"key":"  sk-ant-good  "}}',
    ]);
    expect(success()).toBe("Key saved and working.");
    expect(card.q("form")).toBeNull();
    expect(store.has()).toBe(true);

    await press(card.container, "Remove key");
    expect(input().value).toBe("");
  });

  it("keeps a refused key in the form with the native text under it", async () => {
    const store = keychain(false, () => "Your Anthropic API key was rejected. Check it in Setup.");
    card = await mount(<AnthropicKeyCard />);
    await saveKey("sk-ant-wrong");
    expect(card.q("p.error")?.textContent).toBe(
      "Your Anthropic API key was rejected. Check it in Setup.",
    );
    expect(input().value).toBe("sk-ant-wrong");
    expect(success()).toBeNull();
    expect(store.has()).toBe(false);
  });

  it("reads Checking… on a disabled button while the key is tried", async () => {
    const saving = deferred();
    fake.respond = (cmd) => (cmd === "save_anthropic_key" ? saving.promise : false);
    card = await mount(<AnthropicKeyCard />);
    await saveKey("sk-ant-x");
    const button = card.q<HTMLButtonElement>("button[type=submit]")!;
    expect([button.textContent, button.disabled]).toEqual(["Checking…", true]);
    saving.resolve(null);
    await settle();
    expect(success()).toBe("Key saved and working.");
  });

  it.each([
    ["succeeds", null, null],
    ["fails", "Keychain error: locked", "Keychain error: locked"],
  ])("brings back the form when the removal %s", async (_, failure, shownError) => {
    keychain(true);
    const respond = fake.respond;
    fake.respond = (cmd, args) => {
      if (cmd === "clear_anthropic_key" && failure !== null) throw new NativeError(failure);
      return respond(cmd, args);
    };
    card = await mount(<AnthropicKeyCard />);
    expect(success()).toBe("An Anthropic API key is saved.");
    await press(card.container, "Remove key");
    expect(card.q("form")).not.toBeNull();
    expect(success()).toBeNull();
    expect(card.q("p.error")?.textContent ?? null).toBe(shownError);
  });
});
