import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { deferred, mount, settle, submit, type, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { workspace, youtubeResult } from "../../test/records";
import type { CostEstimate, SearchResult, Workspace } from "../../types/records";
import { YoutubeSearchPage } from "./youtube-search-page";

const SEARCH = "serp/youtube/organic/live/advanced";

let fake: FakeBridge;
let view: Mounted | null = null;
let workspaces: Workspace[];
let estimate: CostEstimate;
let found: SearchResult;
// Commands answered by a test itself; the rest by `standard`.
let overrides: Record<string, (args: Record<string, unknown>) => unknown>;

function standard(cmd: string): unknown {
  switch (cmd) {
    case "list_workspaces":
      return workspaces;
    case "estimate_cost":
      return estimate;
    case "youtube_search":
      return found;
    default:
      return null;
  }
}

beforeEach(() => {
  workspaces = [workspace(1, "Alpha"), workspace(2, "Beta")];
  estimate = { endpoint: SEARCH, count: 1, unit_usd: 0.002, total_usd: 0.002, source: "fallback" };
  found = {
    results: [
      youtubeResult(1, {
        video_id: "abcdefghijk",
        title: "How to start a podcast",
        duration: "12:04",
        channel_name: "Pod School",
        views_count: 1234567,
        publication_date: "2 years ago",
      }),
      youtubeResult(2, { video_id: "bbbbbbbbbbb", title: "Podcast gear", duration: "" }),
    ],
    cost_usd: 0.0021,
  };
  overrides = {};
  fake = installFakeBridge((cmd, args) => (overrides[cmd] ? overrides[cmd](args) : standard(cmd)));
});

afterEach(() => {
  view?.unmount();
  view = null;
  fake.uninstall();
});

async function open() {
  view = await mount(<YoutubeSearchPage />);
  await settle();
  return view;
}

const text = (selector: string) => view!.q(selector)?.textContent ?? null;
const input = () => view!.q<HTMLInputElement>("form input")!;
const form = () => view!.q<HTMLFormElement>("form")!;
const submitButton = () => view!.q<HTMLButtonElement>('form button[type="submit"]')!;
const estimateCalls = () => fake.posted.filter((p) => p.cmd === "estimate_cost");

async function search(keyword: string) {
  await type(input(), keyword);
  await submit(form());
}

describe("YoutubeSearchPage before a search", () => {
  it("shows the form and the estimate of one search before anything paid is sent", async () => {
    await open();
    expect(text("h1")).toBe("YouTube search");
    expect(text("section > p.muted")).toBe(
      "See the top YouTube results for a keyword, as a viewer in that country sees them.",
    );
    expect(input().placeholder).toBe("e.g. how to start a podcast");
    expect(input().required).toBe(true);
    expect(estimateCalls().map((p) => p.args)).toEqual([{ endpoint: SEARCH, count: 1 }]);
    expect(submitButton().textContent).toBe("Search (≈ $0.0020)");
    expect(text("p.hint")).toBe("Estimated cost per search: $0.0020 · rough estimate");
    expect(view!.q("table")).toBeNull();
    expect(fake.commands()).not.toContain("youtube_search");
  });

  it("leaves out the estimate and offers No workspace alone when those calls fail", async () => {
    const fail = () => {
      throw new NativeError("DB lock poisoned");
    };
    overrides = { estimate_cost: fail, list_workspaces: fail };
    await open();
    expect(submitButton().textContent).toBe("Search");
    expect(view!.q("p.hint")).toBeNull();
    expect(view!.q(".error")).toBeNull();
    expect([...view!.q<HTMLSelectElement>('select[aria-label="Workspace"]')!.options].map((o) => o.text)).toEqual([
      "No workspace",
    ]);
  });
});

describe("YoutubeSearchPage searches", () => {
  it.each([
    ["without a workspace", "", 2704, "vi", null],
    ["with a workspace", "2", 2704, "vi", 2],
  ] as const)("sends the keyword as typed %s", async (_case, choice, code, lang, workspaceId) => {
    await open();
    await type(view!.q<HTMLSelectElement>('select[aria-label="Country"]')!, "1");
    await type(view!.q<HTMLSelectElement>('select[aria-label="Workspace"]')!, choice);
    await search("  Podcast Tips ");
    const call = fake.posted.find((p) => p.cmd === "youtube_search")!;
    expect(call.text).toBe(
      JSON.stringify({
        cmd: "youtube_search",
        args: { keyword: "  Podcast Tips ", locationCode: code, languageCode: lang, workspaceId },
      }),
    );
  });

  it("is busy while searching, then shows the results, the last cost and a fresh estimate", async () => {
    const reply = deferred<SearchResult>();
    overrides.youtube_search = () => reply.promise;
    await open();
    await search("podcast");
    expect(submitButton().disabled).toBe(true);
    expect(submitButton().textContent).toBe("Searching…");
    estimate = { ...estimate, unit_usd: 0.0021, total_usd: 0.0021, source: "history" };
    reply.resolve(found);
    await settle();
    expect(submitButton().disabled).toBe(false);
    expect(estimateCalls()).toHaveLength(2);
    expect(submitButton().textContent).toBe("Search (≈ $0.0021)");
    expect(text("p.hint")).toBe(
      "Estimated cost per search: $0.0021 · based on your past calls · last search cost $0.0021",
    );
    expect(view!.all("table.table th").map((th) => [th.textContent, th.className])).toEqual([
      ["#", ""], ["Video", ""], ["Channel", ""], ["Views", "num"], ["Published", ""],
    ]);
    const rows = view!.all("table.table tbody tr").map((tr) =>
      [...tr.querySelectorAll("td")].map((td) => td.textContent),
    );
    expect(rows).toEqual([
      ["1", "How to start a podcastabcdefghijk · 12:04", "Pod School", "1,234,567", "2 years ago"],
      ["2", "Podcast gearbbbbbbbbbbb", "—", "—", "—"],
    ]);
    expect(view!.q("tbody .hint.mono")?.textContent).toBe("abcdefghijk · 12:04");
    expect(view!.q("tbody .title")?.tagName).toBe("DIV");
    expect(view!.q("tbody a")).toBeNull();
  });

  it("says so when a search finds nothing", async () => {
    found = { results: [], cost_usd: 0.002 };
    await open();
    await search("zzqqxx");
    expect(view!.all("p.muted").map((p) => p.textContent)[1]).toBe("No video results for this keyword.");
    expect(view!.q("table")).toBeNull();
  });

  it("shows a failure above the earlier results, keeps the earlier cost and asks for the estimate again", async () => {
    await open();
    await search("podcast");
    overrides.youtube_search = () => {
      throw new NativeError("Enter a keyword");
    };
    await search("   ");
    expect(text("p.error")).toBe("Enter a keyword");
    expect(view!.q("p.error + table.table")).not.toBeNull();
    expect(text("p.hint")).toBe("Estimated cost per search: $0.0020 · rough estimate · last search cost $0.0021");
    expect(estimateCalls()).toHaveLength(3);
    expect(submitButton().disabled).toBe(false);
  });
});
