import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { click, deferred, mount, settle, submit, type, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { exploration, explorationSummary, workspace, youtubeResult } from "../../test/records";
import type { Exploration, ExplorationSummary, TrendPoint, Workspace } from "../../types/records";
import { KeywordExplorerPage, type ExplorerPrefill } from "./keyword-explorer-page";

const SEARCH = "serp/youtube/organic/live/advanced";
const TREND = "keywords_data/google_trends/explore/live";
const HOUR = 3_600_000;

let fake: FakeBridge;
let view: Mounted | null = null;
let workspaces: Workspace[];
let recent: ExplorationSummary[];
let saved: Record<number, Exploration>;
// Commands answered by a test itself; the rest by `standard`.
let overrides: Record<string, (args: Record<string, unknown>) => unknown>;

function standard(cmd: string, args: Record<string, unknown>): unknown {
  switch (cmd) {
    case "list_workspaces":
      return workspaces;
    case "recent_explorations":
      return recent;
    case "estimate_cost":
      return {
        endpoint: args.endpoint,
        count: args.count,
        unit_usd: args.endpoint === TREND ? 0.009 : 0.002,
        total_usd: args.endpoint === TREND ? 0.009 : 0.002,
        source: "fallback",
      };
    case "explore_keyword":
      return saved[1];
    case "get_exploration":
      return saved[args.id as number];
    case "add_keywords":
      return 1;
    default:
      return null;
  }
}

const weekly = (values: number[]): TrendPoint[] =>
  values.map((value, i) => ({ date: new Date(Date.UTC(2025, 0, 5 + 7 * i)).toISOString().slice(0, 10), value }));

beforeEach(() => {
  workspaces = [workspace(1, "Alpha"), workspace(2, "Beta")];
  recent = [];
  saved = {
    1: exploration(1, {
      keyword: "dog grooming",
      created_at: new Date(Date.now() - 3 * HOUR).toISOString(),
      cost_usd: 0.011,
      trend: {
        points: weekly([...Array<number>(26).fill(10), ...Array<number>(13).fill(40), ...Array<number>(13).fill(50)]),
        top: [{ query: "dog grooming tools", value: 100 }],
        rising: [{ query: "dog grooming asmr", value: 5000 }],
      },
      results: [
        youtubeResult(1, { title: "Groom at home", channel_name: "Paws", views_count: 15300, duration: "12:04" }),
        youtubeResult(2, { url: "", video_id: "abcdefghijk", is_shorts: true, duration: "0:45" }),
        youtubeResult(3, { url: "https://evil.example/watch?v=zzz", video_id: "zzzzzzzzzzz" }),
      ],
    }),
    7: exploration(7, { keyword: "cat agility", location_code: 2826, cost_usd: 0.002, trend: null }),
  };
  overrides = {};
  fake = installFakeBridge((cmd, args) => (overrides[cmd] ? overrides[cmd](args) : standard(cmd, args)));
});

afterEach(() => {
  view?.unmount();
  view = null;
  fake.uninstall();
});

async function open(initial: ExplorerPrefill | null = null) {
  view = await mount(<KeywordExplorerPage initial={initial} />);
  await settle();
  return view;
}

const sent = (cmd: string) => fake.posted.filter((p) => p.cmd === cmd).map((p) => p.args);
const input = () => view!.q<HTMLInputElement>("form input")!;
const country = () => view!.q<HTMLSelectElement>('select[aria-label="Country"]')!;
const workspaceChoice = () => view!.q<HTMLSelectElement>('select[aria-label="Workspace"]')!;
const submitButton = () => view!.q<HTMLButtonElement>('form button[type="submit"]')!;
const trendSwitch = () => view!.q<HTMLInputElement>('label.inline input[type="checkbox"]')!;
const form = () => view!.q<HTMLFormElement>("form")!;
const text = (selector: string) => view!.q(selector)?.textContent ?? null;

async function explore(keyword: string) {
  await type(input(), keyword);
  await submit(form());
}

describe("KeywordExplorerPage before a run", () => {
  it("shows the form, the trend switch on, the empty recent list and the estimate of a search with its trend", async () => {
    await open();
    expect(text("h1")).toBe("Keyword explorer");
    expect(text("section > p.muted")).toBe(
      "How hard a keyword is to rank for on YouTube, how interest is trending, and related searches.",
    );
    expect(form().className).toBe("toolbar");
    expect(input().placeholder).toBe("e.g. dog grooming at home");
    expect(input().required).toBe(true);
    expect(input().className).toBe("grow");
    expect([...country().options].map((o) => o.text)).toEqual([
      "United States", "Vietnam", "United Kingdom", "India", "Australia", "Canada",
    ]);
    expect([...workspaceChoice().options].map((o) => [o.value, o.text])).toEqual([
      ["", "No workspace"], ["1", "Alpha"], ["2", "Beta"],
    ]);
    expect(trendSwitch().checked).toBe(true);
    expect(text("label.inline")).toBe("Include YouTube search trend and related searches (Google Trends)");
    expect(text("aside.recent h3")).toBe("Recent");
    expect(text("aside.recent p.hint")).toBe("Explorations you run are saved here. Reopening one is free.");
    expect(view!.q(".page-head")).toBeNull();
    expect(view!.q(".error")).toBeNull();
    // $0.002 for the search plus $0.009 for the trend, before anything paid is sent.
    expect(submitButton().textContent).toBe("Explore (≈ $0.01)");
    expect(sent("estimate_cost")).toEqual([
      { endpoint: SEARCH, count: 1 },
      { endpoint: TREND, count: 1 },
    ]);
    expect(fake.commands()).not.toContain("explore_keyword");
  });

  it("asks again without the trend when the switch goes off, and keeps the last estimate when asking fails", async () => {
    await open();
    await click(trendSwitch());
    expect(sent("estimate_cost").slice(2)).toEqual([{ endpoint: SEARCH, count: 1 }]);
    expect(submitButton().textContent).toBe("Explore (≈ $0.0020)");
    overrides.estimate_cost = () => {
      throw new NativeError("DB lock poisoned");
    };
    await click(trendSwitch());
    expect(submitButton().textContent).toBe("Explore (≈ $0.0020)");
    expect(view!.q(".error")).toBeNull();
  });

  it("shows no cost on the button and only No workspace when the side calls fail", async () => {
    const fail = () => {
      throw new NativeError("DB lock poisoned");
    };
    overrides = { estimate_cost: fail, list_workspaces: fail, recent_explorations: fail };
    await open();
    expect(submitButton().textContent).toBe("Explore");
    expect([...workspaceChoice().options].map((o) => o.text)).toEqual(["No workspace"]);
    expect(view!.q(".error")).toBeNull();
    await explore("dog grooming");
    expect(sent("explore_keyword")[0].workspaceId).toBeNull();
  });
});

describe("KeywordExplorerPage runs", () => {
  it("is busy while exploring, then shows the saved exploration and reloads the recent list", async () => {
    const reply = deferred<Exploration>();
    overrides.explore_keyword = () => reply.promise;
    await open();
    await type(country(), "1");
    await type(workspaceChoice(), "2");
    await explore("  Dog Grooming ");
    expect(submitButton().disabled).toBe(true);
    expect(submitButton().textContent).toBe("Exploring…");
    expect(fake.posted.find((p) => p.cmd === "explore_keyword")!.text).toBe(
      '{"cmd":"explore_keyword","args":{"keyword":"  Dog Grooming ","locationCode":2704,"languageCode":"vi","includeTrend":true,"workspaceId":2}}',
    );
    recent = [explorationSummary(1, { keyword: "dog grooming" }), explorationSummary(7)];
    reply.resolve(saved[1]);
    await settle();
    expect(submitButton().disabled).toBe(false);
    expect(submitButton().textContent).toBe("Explore (≈ $0.01)");
    expect(sent("recent_explorations")).toHaveLength(2);
    // The input keeps what was typed; the head shows the keyword as saved.
    expect(input().value).toBe("  Dog Grooming ");
    expect(text(".page-head h2.big")).toBe("dog grooming");
    expect(text(".page-head p.hint")).toBe("United States · explored 3 h ago · cost $0.01");
    expect(view!.all("aside.recent button").map((b) => b.className)).toEqual([
      "link recent-item active",
      "link recent-item",
    ]);
  });

  it("shows the difficulty, the trend with its change, related searches and the ranking videos", async () => {
    await open();
    await explore("dog grooming");
    expect(text(".grid2 > .card h2")).toBe("Difficulty");
    const trendCard = view!.all(".grid2 > .card")[1];
    expect(trendCard.querySelector(".row-between h2")?.textContent).toBe("YouTube search interest · past 12 months");
    const link = trendCard.querySelector<HTMLAnchorElement>("a.small-link")!;
    expect(link.textContent).toBe("Open in Google Trends ↗");
    expect(link.getAttribute("href")).toBe(
      "https://trends.google.com/trends/explore?gprop=youtube&date=today%2012-m&geo=US&q=dog%20grooming",
    );
    expect([link.target, link.rel]).toEqual(["_blank", "noreferrer"]);
    expect(trendCard.querySelector("svg.trend")).not.toBeNull();
    expect([...trendCard.querySelectorAll("p.hint")].map((p) => p.textContent)).toEqual([
      "Last 3 months vs the 3 before: +25%",
      "Relative interest (100 = peak), not a search volume. No API offers exact YouTube volumes.",
    ]);
    expect(trendCard.querySelector("p.hint .up")?.textContent).toBe("+25%");

    const related = view!.q(".card.top-gap")!;
    expect(related.querySelector("h2")?.textContent).toBe("Related YouTube searches");
    expect([...related.querySelectorAll("h3")].map((h) => h.textContent)).toEqual(["Top", "Rising"]);
    expect([...related.querySelectorAll("ul.queries .hint")].map((e) => e.textContent)).toEqual(["100", "Breakout"]);
    expect(related.querySelector(":scope > p.hint")?.textContent).toBe("Click a search to explore it.");

    expect(text("h2.top-gap")).toBe("Top 3 videos");
    expect(view!.all("table.table th").map((th) => [th.textContent, th.className])).toEqual([
      ["#", ""], ["Video", ""], ["Channel", ""], ["Views", "num"], ["Age", "num"],
    ]);
    const rows = view!.all("table.table tbody tr").map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent));
    expect(rows).toEqual([
      ["1", "Groom at home 12:04", "Paws", "15.3K", "—"],
      ["2", "Video 2Short 0:45", "—", "—", "—"],
      ["3", "Video 3 ", "—", "—", "—"],
    ]);
    expect(view!.q("tbody tr:nth-child(2) .tag.comp")?.textContent).toBe("Short");
    const links = view!.all<HTMLAnchorElement>("tbody a.title");
    expect(links.map((a) => a.getAttribute("href"))).toEqual([
      "https://www.youtube.com/watch?v=video000001",
      // An empty link and one off YouTube both give the watch page of the video id.
      "https://www.youtube.com/watch?v=abcdefghijk",
      "https://www.youtube.com/watch?v=zzzzzzzzzzz",
    ]);
    expect(links.every((a) => a.target === "_blank" && a.rel === "noreferrer")).toBe(true);
  });

  it.each([
    ["a failed trend", { trend: null, trend_error: "DataForSEO error 40501: Invalid Field" }, "Trend unavailable: DataForSEO error 40501: Invalid Field"],
    ["no trend asked for", { trend: null, trend_error: null }, "Trend not requested for this exploration."],
    ["an empty trend error", { trend: null, trend_error: "" }, "Trend not requested for this exploration."],
  ] as const)("without a trend (%s) the card says why and keeps the Google Trends link", async (_case, fields, line) => {
    saved[1] = { ...saved[1], ...fields };
    await open();
    await explore("dog grooming");
    const trendCard = view!.all(".grid2 > .card")[1];
    expect(trendCard.querySelector("p.muted")?.textContent).toBe(line);
    expect(trendCard.querySelector("svg")).toBeNull();
    expect(trendCard.querySelector("a.small-link")).not.toBeNull();
    expect(view!.q(".card.top-gap")).toBeNull();
    expect(text(".grid2 > .card h2")).toBe("Difficulty");
  });

  it("leaves out the related card when both lists are empty and the change line when there is no change", async () => {
    saved[1] = { ...saved[1], trend: { points: weekly([0, 0, 0, 0, 0, 0, 5, 5]), top: [], rising: [] } };
    await open();
    await explore("dog grooming");
    expect(view!.q(".card.top-gap")).toBeNull();
    const hints = view!.all(".grid2 > .card")[1].querySelectorAll("p.hint");
    expect([...hints].map((p) => p.textContent)).toEqual([
      "Relative interest (100 = peak), not a search volume. No API offers exact YouTube volumes.",
    ]);
  });

  it("explores a picked related search for the current country, showing it in the input", async () => {
    saved[7] = { ...saved[7], trend: { points: [], top: [], rising: [{ query: "cat agility course", value: 250 }] } };
    recent = [explorationSummary(7, { keyword: "cat agility", location_code: 2826 })];
    await open();
    await click(view!.q("aside.recent button")!);
    // Only rising entries: the card shows, with None under Top.
    expect(text(".card.top-gap .hint")).toBe("None");
    await click(view!.q("ul.queries button")!);
    expect(input().value).toBe("cat agility course");
    expect(sent("explore_keyword")).toEqual([
      { keyword: "cat agility course", locationCode: 2840, languageCode: "en", includeTrend: true, workspaceId: null },
    ]);
  });

  it("shows a failed run's text above the earlier exploration, and the next run clears it", async () => {
    await open();
    await explore("dog grooming");
    overrides.explore_keyword = () => {
      throw new NativeError("DataForSEO credentials are not set. Open Setup to add them.");
    };
    await explore("   ");
    expect(text("p.error")).toBe("DataForSEO credentials are not set. Open Setup to add them.");
    expect(text(".page-head h2.big")).toBe("dog grooming");
    const error = view!.q("p.error")!;
    expect(error.compareDocumentPosition(view!.q(".page-head")!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(submitButton().disabled).toBe(false);
    delete overrides.explore_keyword;
    await explore("dog grooming");
    expect(view!.q("p.error")).toBeNull();
  });
});

describe("KeywordExplorerPage recent explorations", () => {
  it.each([
    [29, "pill easy"],
    [30, "pill medium"],
    [59, "pill medium"],
    [60, "pill hard"],
  ])("gives difficulty %s the classes %s", async (score, classes) => {
    recent = [explorationSummary(3, { difficulty: score })];
    await open();
    expect(view!.q("aside.recent .pill")?.className).toBe(classes);
    expect(text("aside.recent .pill")).toBe(String(score));
  });

  it("reopens a saved exploration without a paid call and leaves the form as it was", async () => {
    recent = [
      explorationSummary(1, { keyword: "dog grooming" }),
      explorationSummary(7, { keyword: "cat agility", location_code: 2826, created_at: new Date(Date.now() - 2 * HOUR).toISOString() }),
    ];
    await open();
    expect(view!.all("aside.recent li > span.hint")[1].textContent).toBe("United Kingdom · 2 h ago");
    await type(input(), "typed");
    await click(view!.all("aside.recent button")[1]);
    expect(sent("get_exploration")).toEqual([{ id: 7 }]);
    expect(fake.commands()).not.toContain("explore_keyword");
    expect(sent("recent_explorations")).toHaveLength(1);
    expect(text(".page-head h2.big")).toBe("cat agility");
    // The head shows what the run that made it cost.
    expect(text(".page-head p.hint")).toMatch(/^United Kingdom · explored .* · cost \$0\.0020$/);
    expect(view!.all("aside.recent button").map((b) => b.className)).toEqual([
      "link recent-item",
      "link recent-item active",
    ]);
    expect(input().value).toBe("typed");
    expect(country().value).toBe("0");
    expect(trendSwitch().checked).toBe(true);
    expect(submitButton().disabled).toBe(false);
  });

  it("shows a failed reopening's text and keeps the shown exploration", async () => {
    recent = [explorationSummary(1), explorationSummary(9)];
    await open();
    await click(view!.all("aside.recent button")[0]);
    overrides.get_exploration = () => {
      throw new NativeError("Database error: no such exploration");
    };
    await click(view!.all("aside.recent button")[1]);
    expect(text("p.error")).toBe("Database error: no such exploration");
    expect(text(".page-head h2.big")).toBe("dog grooming");
  });
});

describe("KeywordExplorerPage tracking", () => {
  async function shown() {
    recent = [explorationSummary(7)];
    await open();
    await click(view!.q("aside.recent button")!);
  }
  const track = () => click(view!.q(".page-head button.ghost")!);

  it("tracks into the first workspace when none is chosen, with the exploration's own market", async () => {
    await shown();
    await type(country(), "3");
    await track();
    expect(fake.posted.find((p) => p.cmd === "add_keywords")!.args).toEqual({
      workspaceId: 1,
      keywords: ["cat agility"],
      locationCode: 2826,
      languageCode: "en",
    });
    expect(text("p.notice")).toBe('Added to the rank tracker in "Alpha".');
  });

  it("tracks into the chosen workspace and says when the keyword was already there", async () => {
    overrides.add_keywords = () => 0;
    await shown();
    await type(workspaceChoice(), "2");
    await track();
    expect(sent("add_keywords")[0].workspaceId).toBe(2);
    expect(text("p.notice")).toBe('Already tracked in "Beta".');
  });

  it("asks for a workspace first when there is none, and sends nothing", async () => {
    workspaces = [];
    await shown();
    await track();
    expect(text("p.error")).toBe("Create a workspace first (Workspaces page).");
    expect(fake.commands()).not.toContain("add_keywords");
  });

  it("shows a failure beside an earlier notice without clearing it", async () => {
    await shown();
    await track();
    overrides.add_keywords = () => {
      throw new NativeError("DB lock poisoned");
    };
    await track();
    expect(text("p.error")).toBe("DB lock poisoned");
    expect(text("p.notice")).toBe('Added to the rank tracker in "Alpha".');
  });
});

describe("KeywordExplorerPage pre-fill", () => {
  it("fills the keyword and selects its country without running anything", async () => {
    await open({ keyword: "dog grooming tools", locationCode: 2826, n: 1 });
    expect(input().value).toBe("dog grooming tools");
    expect(country().value).toBe("2");
    expect(country().selectedOptions[0].text).toBe("United Kingdom");
    expect(fake.commands()).not.toContain("explore_keyword");
  });

  it("keeps United States for a market not in the list", async () => {
    await open({ keyword: "chien", locationCode: 2250, n: 1 });
    expect(input().value).toBe("chien");
    expect(country().value).toBe("0");
  });

  it("clears the shown exploration when a new pre-fill arrives, and keeps it when the pre-fill is cleared", async () => {
    recent = [explorationSummary(7)];
    await open();
    await click(view!.q("aside.recent button")!);
    await view!.rerender(<KeywordExplorerPage initial={null} />);
    expect(view!.q(".page-head")).not.toBeNull();
    await view!.rerender(<KeywordExplorerPage initial={{ keyword: "new one", locationCode: 2036, n: 2 }} />);
    expect(view!.q(".page-head")).toBeNull();
    expect(input().value).toBe("new one");
    expect(country().value).toBe("4");
  });
});
