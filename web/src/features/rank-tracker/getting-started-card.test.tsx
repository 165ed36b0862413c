import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { mount, press, settle, type Mounted } from "../../test/dom";
import type { OnboardingStatus } from "../../types/records";
import { GettingStartedCard } from "./getting-started-card";

let fake: FakeBridge;
let view: Mounted | null = null;

const status = (overrides: Partial<OnboardingStatus> = {}): OnboardingStatus => ({
  connected: false,
  workspace: false,
  channel: false,
  keywords: false,
  checked: false,
  competitor: false,
  dismissed: false,
  ...overrides,
});
const allDone = { connected: true, workspace: true, channel: true, keywords: true, checked: true };

beforeEach(() => {
  fake = installFakeBridge();
});
afterEach(() => {
  view?.unmount();
  view = null;
  fake.uninstall();
  document.body.innerHTML = "";
});

const openButtons = () => view!.all("ol.steps-list button").map((b) => b.textContent);

describe("GettingStartedCard", () => {
  it("shows nothing until the status arrives, and nothing after a failed read", async () => {
    fake.respond = () => {
      throw new NativeError("DB lock poisoned");
    };
    view = await mount(<GettingStartedCard refreshKey="1-0" onGoTo={() => {}} />);
    expect(view.container.innerHTML).toBe("");
    expect(fake.commands()).toEqual(["onboarding_status"]);
    fake.respond = () => status();
    await view.rerender(<GettingStartedCard refreshKey="1-1" onGoTo={() => {}} />);
    await settle();
    expect(view.q(".card.getting-started")).not.toBeNull();
  });

  it("shows 0 of 5 with an empty bar and every step open on a fresh store", async () => {
    fake.respond = () => status();
    view = await mount(<GettingStartedCard refreshKey="no-workspaces" onGoTo={() => {}} />);
    expect(view.q(".row-between h2")?.textContent).toBe("Getting started");
    expect(view.q(".row-between p.hint")?.textContent).toBe("0 of 5 steps done");
    expect(view.q<HTMLElement>(".progress i")!.style.width).toBe("0%");
    expect(openButtons()).toEqual(["Setup", "Workspaces", "Workspaces", "Add keywords", "Check all", "Competitors"]);
    const last = view.all("ol.steps-list li")[5];
    expect(last.querySelector("strong + span.hint")?.textContent).toBe(" · optional");
    expect(last.querySelector(".check")?.getAttribute("aria-label")).toBe("not done");
  });

  it("ticks off done steps and counts only the five required ones", async () => {
    fake.respond = () => status({ connected: true, workspace: true, channel: true, keywords: true });
    view = await mount(<GettingStartedCard refreshKey="1-0" onGoTo={() => {}} />);
    expect(view.q("p.hint")?.textContent).toBe("4 of 5 steps done");
    expect(view.q<HTMLElement>(".progress i")!.style.width).toBe("80%");
    expect(openButtons()).toEqual(["Check all", "Competitors"]);
    const first = view.all("ol.steps-list li")[0];
    expect(first.className).toBe("done");
    expect(first.querySelector(".check")?.textContent).toBe("✓");
    expect(first.querySelector(".check")?.getAttribute("aria-label")).toBe("done");
    expect(first.querySelector("div.hint")).toBeNull();
  });

  it("stays with a full bar while only the optional step is open, and goes once all six are done", async () => {
    fake.respond = () => status(allDone);
    view = await mount(<GettingStartedCard refreshKey="1-0" onGoTo={() => {}} />);
    expect(view.q("p.hint")?.textContent).toBe("5 of 5 steps done");
    expect(view.q<HTMLElement>(".progress i")!.style.width).toBe("100%");
    expect(openButtons()).toEqual(["Competitors"]);
    fake.respond = () => status({ ...allDone, competitor: true });
    await view.rerender(<GettingStartedCard refreshKey="1-1" onGoTo={() => {}} />);
    await settle();
    expect(view.container.innerHTML).toBe("");
  });

  it("shows nothing when dismissed", async () => {
    fake.respond = () => status({ dismissed: true });
    view = await mount(<GettingStartedCard refreshKey="1-0" onGoTo={() => {}} />);
    expect(view.container.innerHTML).toBe("");
  });

  it("hides after Hide even when the dismissal fails, until the next read", async () => {
    fake.respond = (cmd) => {
      if (cmd === "dismiss_onboarding") throw new NativeError("DB lock poisoned");
      return status();
    };
    view = await mount(<GettingStartedCard refreshKey="1-0" onGoTo={() => {}} />);
    await press(view.container, "Hide");
    expect(fake.commands()).toEqual(["onboarding_status", "dismiss_onboarding"]);
    expect(view.container.innerHTML).toBe("");
    await view.rerender(<GettingStartedCard refreshKey="1-1" onGoTo={() => {}} />);
    await settle();
    expect(view.q(".getting-started")).not.toBeNull();
  });

  it("goes to Setup and Workspaces, and scrolls smoothly to the page's targets", async () => {
    fake.respond = () => status();
    const onGoTo = vi.fn();
    view = await mount(<GettingStartedCard refreshKey="1-0" onGoTo={onGoTo} />);
    await press(view.container, "Setup");
    await press(view.container, "Workspaces", 1);
    expect(onGoTo.mock.calls).toEqual([["setup"], ["workspaces"]]);

    const target = document.createElement("form");
    target.id = "add-keywords";
    target.scrollIntoView = vi.fn();
    document.body.appendChild(target);
    await press(view.container, "Add keywords");
    expect(target.scrollIntoView).toHaveBeenCalledWith({ behavior: "smooth", block: "center" });
    // Absent targets do nothing.
    await press(view.container, "Check all");
    await press(view.container, "Competitors");
    expect(onGoTo).toHaveBeenCalledTimes(2);
  });
});
