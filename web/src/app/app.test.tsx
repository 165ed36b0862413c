import { act, StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, NativeError, type FakeBridge } from "../test/fake-bridge";
import { App } from "./app";

// Stand-ins for the pages whose hand-overs the shell wires up.
vi.mock("../features/setup/setup-page", () => ({
  SetupPage: (props: { firstRun?: boolean; onConnected: () => void; onDisconnected?: () => void }) => (
    <section>
      <h1>{props.firstRun ? "Welcome to Korvanta" : "Setup"}</h1>
      <button onClick={props.onConnected}>Continue</button>
      {props.onDisconnected && <button onClick={props.onDisconnected}>Remove saved login</button>}
    </section>
  ),
}));
vi.mock("../features/updates/update-banner", () => ({
  UpdateBanner: () => <div className="stand-in">UpdateBanner</div>,
}));
vi.mock("../features/updates/whats-new-card", () => ({
  WhatsNewCard: () => <div className="stand-in">WhatsNewCard</div>,
}));
vi.mock("../features/rank-tracker/rank-tracker-page", () => ({
  RankTrackerPage: () => (
    <section>
      <h1>Rank tracker</h1>
    </section>
  ),
}));
vi.mock("../features/keyword-ideas/keyword-ideas-page", () => ({
  KeywordIdeasPage: (props: { onExplore: (keyword: string, code: number) => void }) => (
    <button onClick={() => props.onExplore("podcast mic", 2826)}>Explore</button>
  ),
}));
vi.mock("../features/keyword-explorer/keyword-explorer-page", () => ({
  KeywordExplorerPage: (props: { initial: { keyword: string; locationCode: number } | null }) => (
    <p className="prefill">
      {props.initial ? `${props.initial.keyword} ${props.initial.locationCode}` : "empty"}
    </p>
  ),
}));
vi.mock("../features/youtube-search/youtube-search-page", () => ({
  YoutubeSearchPage: () => (
    <section>
      <h1>YouTube search</h1>
    </section>
  ),
}));
vi.mock("../features/workspaces/workspaces-page", async () => {
  const { useState } = await import("react");
  return {
    WorkspacesPage: () => {
      const [text, setText] = useState("");
      return <input aria-label="typed" value={text} onChange={(e) => setText(e.target.value)} />;
    },
  };
});

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let fake: FakeBridge;
let container: HTMLDivElement;
let root: Root;

beforeEach(() => {
  fake = installFakeBridge();
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  fake.uninstall();
});

async function renderApp(hasCredentials: () => unknown) {
  fake.respond = (cmd) => (cmd === "has_credentials" ? hasCredentials() : null);
  await act(async () => {
    root.render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
  });
}

const q = (selector: string) => container.querySelector(selector);
const navLabels = () => [...container.querySelectorAll("aside.sidebar nav button")].map((b) => b.textContent);
const activeNav = () => [...container.querySelectorAll("button.nav.active")].map((b) => b.textContent);

async function press(text: string) {
  const button = [...container.querySelectorAll("button")].find((b) => b.textContent === text);
  if (!button) throw new Error(`no button ${text}`);
  await act(async () => {
    button.dispatchEvent(new MouseEvent("click", { bubbles: true }));
  });
}

describe("App", () => {
  it("shows only Loading… while has_credentials has not answered, and sends nothing else", async () => {
    await renderApp(() => new Promise(() => {}));
    expect(container.innerHTML).toBe('<div class="center muted">Loading…</div>');
    expect(fake.commands()).toEqual(["has_credentials"]);
  });

  it("shows the first-run card without a sidebar when no login is saved", async () => {
    await renderApp(() => false);
    expect(q(".onboarding h1")?.textContent).toBe("Welcome to Korvanta");
    expect(q(".sidebar")).toBeNull();
    expect(q(".shell")).toBeNull();
    expect(q(".stand-in")).toBeNull();
  });

  it("counts a failed has_credentials as no login saved", async () => {
    await renderApp(() => {
      throw new NativeError("Keychain error: locked");
    });
    expect(q(".onboarding")).not.toBeNull();
    expect(q(".sidebar")).toBeNull();
  });

  it("shows the shell with every page in the sidebar, on the rank tracker, when a login is saved", async () => {
    await renderApp(() => true);
    expect(q(".shell aside.sidebar .brand")?.textContent).toBe("Korvanta");
    expect(navLabels()).toEqual([
      "Rank tracker",
      "Keyword ideas",
      "Keyword explorer",
      "Video audit",
      "YouTube search",
      "Workspaces",
      "API costs",
      "Setup",
      "Help",
    ]);
    expect(activeNav()).toEqual(["Rank tracker"]);
    expect(q("main.content h1")?.textContent).toBe("Rank tracker");
    expect([...container.querySelectorAll("main.content > *")].map((e) => e.textContent)).toEqual([
      "UpdateBanner",
      "WhatsNewCard",
      "Rank tracker",
    ]);
    expect(fake.commands()).toEqual(["has_credentials"]);
  });

  it("switches pages by the sidebar without navigating", async () => {
    await renderApp(() => true);
    const before = window.location.href;
    await press("Help");
    expect(activeNav()).toEqual(["Help"]);
    expect(q("main.content h1")?.textContent).toBe("Help");
    expect(window.location.href).toBe(before);
  });

  it("opens the shell on the rank tracker after the first-run card continues", async () => {
    await renderApp(() => false);
    await press("Continue");
    expect(q(".onboarding")).toBeNull();
    expect(activeNav()).toEqual(["Rank tracker"]);
    expect(fake.commands()).toEqual(["has_credentials"]);
  });

  it("replaces the whole shell with the first-run card when the login is removed", async () => {
    await renderApp(() => true);
    await press("Setup");
    await press("Remove saved login");
    expect(q(".shell")).toBeNull();
    expect(q(".onboarding h1")?.textContent).toBe("Welcome to Korvanta");
  });

  it("goes to YouTube search when Setup in the shell continues", async () => {
    await renderApp(() => true);
    await press("Setup");
    await press("Continue");
    expect(activeNav()).toEqual(["YouTube search"]);
  });

  it("hands a keyword from the ideas page to the explorer, and a sidebar press clears it", async () => {
    await renderApp(() => true);
    await press("Keyword ideas");
    await press("Explore");
    expect(activeNav()).toEqual(["Keyword explorer"]);
    expect(q(".prefill")?.textContent).toBe("podcast mic 2826");
    await press("Help");
    await press("Keyword explorer");
    expect(q(".prefill")?.textContent).toBe("empty");
  });

  it("discards a page's input when it is left and shows it empty on return", async () => {
    await renderApp(() => true);
    await press("Workspaces");
    const input = q("input") as HTMLInputElement;
    await act(async () => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setValue.call(input, "typed text");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect((q("input") as HTMLInputElement).value).toBe("typed text");
    await press("Workspaces");
    expect((q("input") as HTMLInputElement).value).toBe("typed text");
    await press("Help");
    await press("Workspaces");
    expect((q("input") as HTMLInputElement).value).toBe("");
  });
});
