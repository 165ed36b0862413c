import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { button, deferred, mount, press, settle, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { HelpPage, supportMailLink } from "./help-page";

let fake: FakeBridge;
let page: Mounted | null = null;
const writeText = vi.fn<(text: string) => Promise<void>>();

beforeEach(() => {
  fake = installFakeBridge();
  writeText.mockReset();
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});
afterEach(() => {
  page?.unmount();
  page = null;
  fake.uninstall();
  vi.useRealTimers();
});

const report = [
  "Korvanta 0.2.3",
  "System: linux (x86_64)",
  "Data version: 7",
  "DataForSEO connected: yes",
  "Anthropic key set: no",
  "Workspaces: 2 · keywords: 14 · competitor channels: 3",
  "Rank checks: 40 done, 0 waiting, 1 failed · last done: 2026-04-01T09:12",
  "Last check error: Timed out waiting for DataForSEO",
  "Daily checks: on · menu bar mode: on · notifications: off",
].join("\n");

/** The native side: the report, and how opening a link answers. */
function native(diagnostics: () => unknown, openUrl: (url: string) => unknown = () => null) {
  fake.respond = (cmd, args) => {
    if (cmd === "diagnostics") return diagnostics();
    if (cmd === "plugin:opener|open_url") return openUrl(String(args.url));
    return null;
  };
}

const error = () => page!.q("p.error")?.textContent ?? null;
const contactButtons = () =>
  page!.all<HTMLButtonElement>(".card.stack .row button").map((b) => [b.textContent, b.disabled]);
const opened = () => fake.posted.filter((p) => p.cmd === "plugin:opener|open_url").map((p) => p.args);

describe("the support mail", () => {
  it("carries the subject and the greeting, prompt, separator and report, with blanks as %20", () => {
    const link = supportMailLink(report);
    expect(link).toMatch(/^mailto:support@korvanta\.app\?subject=Korvanta%20support&body=[^ +\n]+$/);
    expect(link).toContain("body=Hi%20Korvanta%20team%2C%0A%0A%5BDescribe%20what%20happened");
    const query = new URLSearchParams(link.slice(link.indexOf("?") + 1));
    expect(query.get("subject")).toBe("Korvanta support");
    expect(query.get("body")).toBe(
      "Hi Korvanta team,\n\n[Describe what happened and what you expected]\n\n---\n" + report + "\n",
    );
  });

  it.each([
    ["an ampersand and an equals sign", "a&b=c", "a%26b%3Dc"],
    ["a plus and a hash", "x+y#z", "x%2By%23z"],
    ["a non-ASCII letter", "é", "%C3%A9"],
    ["the marks left alone", "-_.!~*'()", "-_.!~*'()"],
  ])("encodes %s in the report", (_, text, encoded) => {
    expect(supportMailLink(text).endsWith(`---%0A${encoded}%0A`)).toBe(true);
  });
});

describe("HelpPage", () => {
  it("keeps both contact buttons disabled until the report arrives, then shows it", async () => {
    const diagnostics = deferred<string>();
    native(() => diagnostics.promise);
    page = await mount(<HelpPage />);
    expect(page.q("h1")?.textContent).toBe("Help");
    expect(page.q("section.stack > div > p.muted")?.textContent).toBe(
      "Answers to common questions, and how to reach us.",
    );
    expect(page.q(".card.stack strong.selectable")?.textContent).toBe("support@korvanta.app");
    expect(contactButtons()).toEqual([
      ["Email support", true],
      ["Copy details", true],
    ]);
    expect(page.q("pre")).toBeNull();

    diagnostics.resolve(report);
    await settle();
    expect(contactButtons()).toEqual([
      ["Email support", false],
      ["Copy details", false],
    ]);
    expect(page.q("pre.diag.selectable")?.textContent).toBe(report);
  });

  it("shows a failed report's text and keeps the contact buttons disabled", async () => {
    native(() => {
      throw new NativeError("DB lock poisoned");
    });
    page = await mount(<HelpPage />);
    expect(error()).toBe("DB lock poisoned");
    expect(contactButtons().map(([, disabled]) => disabled)).toEqual([true, true]);
    expect(page.q("strong.selectable")?.textContent).toBe("support@korvanta.app");
  });

  it("opens the support mail with the report", async () => {
    native(() => report);
    page = await mount(<HelpPage />);
    await press(page.container, "Email support");
    expect(opened()).toEqual([{ url: supportMailLink(report) }]);
    expect(error()).toBeNull();
  });

  it("names the support address when no mail program opens, and keeps the report", async () => {
    native(
      () => report,
      () => {
        throw new NativeError("No application is registered for mailto");
      },
    );
    page = await mount(<HelpPage />);
    await press(page.container, "Email support");
    expect(error()).toBe(
      "Couldn't open your email app. Write to support@korvanta.app and paste the details below.",
    );
    expect(page.q("pre.diag")?.textContent).toBe(report);
  });

  it("reads Copied for 1.5 seconds after the report was copied", async () => {
    native(() => report);
    writeText.mockResolvedValue(undefined);
    page = await mount(<HelpPage />);
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    await act(async () => {
      button(page!.container, "Copy details").click();
    });
    expect(writeText).toHaveBeenCalledWith(report);
    expect(contactButtons()[1]).toEqual(["Copied", false]);
    await act(async () => {
      vi.advanceTimersByTime(1499);
    });
    expect(contactButtons()[1][0]).toBe("Copied");
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(contactButtons()[1][0]).toBe("Copy details");
  });

  it.each<[string, () => void]>([
    ["is refused", () => writeText.mockRejectedValue(new Error("denied"))],
    ["is missing", () => Object.defineProperty(navigator, "clipboard", { value: undefined })],
  ])("asks for a copy by hand when the clipboard %s", async (_, breakClipboard) => {
    native(() => report);
    breakClipboard();
    page = await mount(<HelpPage />);
    await press(page.container, "Copy details");
    expect(error()).toBe("Couldn't copy. Select the text below and copy it instead.");
    expect(contactButtons()[1][0]).toBe("Copy details");
  });

  it("lists the quick answers closed, each opening on its own", async () => {
    native(() => report);
    page = await mount(<HelpPage />);
    const details = page.all<HTMLDetailsElement>(".answers details");
    expect(details.map((d) => d.querySelector("summary")?.textContent)).toEqual([
      'A rank check says "Waiting for results"',
      "My video isn't recognized as mine",
      "Where do I see what I've spent?",
    ]);
    expect(details.map((d) => d.open)).toEqual([false, false, false]);
    expect(details[1].querySelector("p.muted")?.textContent).toBe(
      "Open Workspaces and set the channel link in the form youtube.com/@yourchannel (or paste just " +
        "the @handle). Old /user/ and /c/ links can't be matched. You can also add single videos " +
        "under Tracked videos in the Rank tracker.",
    );
  });

  it.each([
    ["Questions on korvanta.app", "https://korvanta.app/#faq"],
    ["Terms", "https://korvanta.app/terms"],
    ["Privacy", "https://korvanta.app/privacy"],
  ])("opens %s on the maker's site", async (label, url) => {
    native(() => report);
    page = await mount(<HelpPage />);
    await press(page.container, label);
    expect(opened()).toEqual([{ url }]);
    expect(page.q("h1")?.textContent).toBe("Help");
  });

  it("shows the text of a site page that cannot be opened", async () => {
    native(
      () => report,
      (url) => {
        throw new NativeError(`Not allowed to open url ${url}`);
      },
    );
    page = await mount(<HelpPage />);
    await press(page.container, "Terms");
    expect(error()).toBe("Not allowed to open url https://korvanta.app/terms");
  });
});
