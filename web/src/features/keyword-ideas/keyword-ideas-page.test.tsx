import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "../../app/app";
import { click, deferred, mount, press, settle, submit, type, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { idea, ideaList, ideaListSummary } from "../../test/idea-records";
import { workspace } from "../../test/records";
import type { IdeaList, IdeaListSummary, Workspace } from "../../types/records";
import { KeywordIdeasPage, shownIdeas } from "./keyword-ideas-page";

// The shell's other pages, so that the hand-over test shows only what it needs.
vi.mock("../rank-tracker/rank-tracker-page", () => ({ RankTrackerPage: () => <h1>Rank tracker</h1> }));
vi.mock("../updates/update-banner", () => ({ UpdateBanner: () => null }));
vi.mock("../updates/whats-new-card", () => ({ WhatsNewCard: () => null }));
vi.mock("../keyword-explorer/keyword-explorer-page", () => ({
  KeywordExplorerPage: (props: { initial: { keyword: string; locationCode: number } | null }) => (
    <p className="prefill">
      {props.initial ? `${props.initial.keyword} ${props.initial.locationCode}` : "empty"}
    </p>
  ),
}));

const FALLBACK_UNIT = 0.002;

let fake: FakeBridge;
let view: Mounted | null = null;
let workspaces: Workspace[];
let recent: IdeaListSummary[];
let nextList: IdeaList;
let overrides: Record<string, (args: Record<string, unknown>) => unknown>;
let writeText: ReturnType<typeof vi.fn>;

function standard(cmd: string, args: Record<string, unknown>): unknown {
  switch (cmd) {
    case "has_credentials":
      return true;
    case "list_workspaces":
      return workspaces;
    case "recent_idea_lists":
      return recent;
    case "estimate_cost":
      return { endpoint: args.endpoint, count: args.count, unit_usd: FALLBACK_UNIT, total_usd: FALLBACK_UNIT, source: "fallback" };
    case "keyword_ideas":
      return nextList;
    case "add_keywords":
      return (args.keywords as string[]).length;
    default:
      return null;
  }
}

beforeEach(() => {
  workspaces = [workspace(1, "Alpha"), workspace(2, "Beta")];
  recent = [];
  nextList = ideaList({
    ideas: [idea("cat toys diy", 5), idea("cat toys for indoor cats", 3), idea("cat toys cheap", 2)],
  });
  overrides = {};
  fake = installFakeBridge((cmd, args) => (overrides[cmd] ? overrides[cmd](args) : standard(cmd, args)));
  writeText = vi.fn(() => Promise.resolve());
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});

afterEach(() => {
  view?.unmount();
  view = null;
  fake.uninstall();
  vi.restoreAllMocks();
});

async function open(onExplore: (keyword: string, code: number) => void = () => {}) {
  view = await mount(<KeywordIdeasPage onExplore={onExplore} />);
  await settle();
  return view;
}

const seedInput = () => view!.q<HTMLInputElement>('input[placeholder="Seed keyword, e.g. cat toys"]')!;
const countrySelect = () => view!.q<HTMLSelectElement>('select[aria-label="Country"]')!;
const workspaceSelect = () => view!.q<HTMLSelectElement>('select[aria-label="Workspace"]')!;
const radios = () => view!.all<HTMLInputElement>('input[name="depth"]');
const submitButton = () => view!.q<HTMLButtonElement>("form button[type=submit]")!;
const formHint = () => view!.q("section > p.hint")!.textContent!;
const rowKeywords = () => view!.all("tbody tr").map((tr) => tr.children[1].textContent);
const checkbox = (label: string) => view!.q<HTMLInputElement>(`input[aria-label="${label}"]`)!;
const text = (selector: string) => view!.q(selector)?.textContent ?? null;

async function runSeed(seed: string) {
  await type(seedInput(), seed);
  await submit(view!.q<HTMLFormElement>("form")!);
}

describe("KeywordIdeasPage before a run", () => {
  it("loads the saved lists, the workspaces and the fallback price, and shows the empty side list", async () => {
    await open();
    expect(fake.posted.map((p) => p.text)).toEqual([
      '{"cmd":"recent_idea_lists","args":{}}',
      '{"cmd":"list_workspaces","args":{}}',
      '{"cmd":"estimate_cost","args":{"endpoint":"serp/google/autocomplete/live/advanced","count":1}}',
    ]);
    expect(text("aside.recent .hint")).toBe("Idea lists you get are saved here. Reopening one is free.");
    expect([...workspaceSelect().options].map((o) => o.text)).toEqual(["No workspace", "Alpha", "Beta"]);
    expect(view!.q("table")).toBeNull();
    expect(submitButton().textContent).toBe("Get ideas (free)");
  });

  it.each([
    { name: "United States", country: 0, deep: true, label: "Deep: seed + a–z + questions (31 requests)", cost: "(≈ $0.06)" },
    { name: "United Kingdom", country: 2, deep: true, label: "Deep: seed + a–z + questions (31 requests)", cost: "(≈ $0.06)" },
    { name: "Vietnam", country: 1, deep: true, label: "Deep: seed + a–z (27 requests)", cost: "(≈ $0.05)" },
    { name: "Vietnam", country: 1, deep: false, label: "Deep: seed + a–z (27 requests)", cost: "(≈ $0.0020)" },
    { name: "United States", country: 0, deep: false, label: "Deep: seed + a–z + questions (31 requests)", cost: "(≈ $0.0020)" },
  ])("$name, deep $deep: the Deep option and the hint's cost part follow without a new call", async ({ country, deep, label, cost }) => {
    await open();
    const calls = fake.posted.length;
    await type(countrySelect(), String(country));
    if (!deep) await click(radios()[0]);
    expect(radios()[0].checked).toBe(!deep);
    expect(radios()[1].parentElement!.textContent).toBe(label);
    expect(radios()[0].parentElement!.textContent).toBe("Quick: the seed only (1 request)");
    expect(formHint()).toBe(
      "Ideas come straight from YouTube's search suggestions, at no cost. If YouTube's suggestion service " +
        `doesn't answer, Korvanta uses Google search suggestions through your DataForSEO account instead ${cost} ` +
        "and labels the list, because Google's suggestions reflect web searches, not YouTube's.",
    );
    expect(fake.posted.length).toBe(calls);
  });

  it("leaves the cost part out of the hint while the fallback price is unknown", async () => {
    overrides.estimate_cost = () => {
      throw new NativeError("DB lock poisoned");
    };
    await open();
    expect(formHint()).toContain("through your DataForSEO account instead and labels the list");
    expect(view!.q(".error")).toBeNull();
  });
});

describe("KeywordIdeasPage runs", () => {
  it.each([
    { name: "deep, English", country: 0, quick: false, busy: "Asking YouTube… (31 searches)", args: { locationCode: 2840, languageCode: "en", deep: true } },
    { name: "deep, Vietnam", country: 1, quick: false, busy: "Asking YouTube… (27 searches)", args: { locationCode: 2704, languageCode: "vi", deep: true } },
    { name: "quick", country: 0, quick: true, busy: "Asking YouTube… (1 search)", args: { locationCode: 2840, languageCode: "en", deep: false } },
  ])("$name: sends the seed as typed with the market and depth, busy until the reply", async ({ country, quick, busy, args }) => {
    const reply = deferred<IdeaList>();
    overrides.keyword_ideas = () => reply.promise;
    await open();
    await type(countrySelect(), String(country));
    if (quick) await click(radios()[0]);
    await type(workspaceSelect(), "2");
    await runSeed("  Cat Toys ");
    const sent = fake.posted.find((p) => p.cmd === "keyword_ideas")!;
    expect(sent.args).toEqual({ seed: "  Cat Toys ", ...args, workspaceId: 2 });
    expect(Object.keys(sent.args)).toEqual(["seed", "locationCode", "languageCode", "deep", "workspaceId"]);
    expect(submitButton().textContent).toBe(busy);
    expect(submitButton().disabled).toBe(true);

    recent = [ideaListSummary({ id: 1, idea_count: 3 })];
    reply.resolve(nextList);
    await settle();
    expect(submitButton().disabled).toBe(false);
    expect(submitButton().textContent).toBe("Get ideas (free)");
    expect(seedInput().value).toBe("  Cat Toys ");
    expect(rowKeywords()).toEqual(["cat toys diy", "cat toys for indoor cats", "cat toys cheap"]);
    expect(fake.commands().filter((c) => c === "recent_idea_lists")).toHaveLength(2);
    expect(view!.q("aside.recent button.recent-item.active")?.textContent).toBe("cat toys3");
  });

  it("sends a null workspace when none is chosen", async () => {
    await open();
    await runSeed("cat toys");
    expect(fake.posted.find((p) => p.cmd === "keyword_ideas")!.args.workspaceId).toBeNull();
  });

  it("shows a failure's text unchanged and keeps the list shown before", async () => {
    await open();
    await runSeed("cat toys");
    overrides.keyword_ideas = () => {
      throw new NativeError("DataForSEO credentials are not set. Open Setup to add them.");
    };
    await runSeed("dog toys");
    expect(text("p.error")).toBe("DataForSEO credentials are not set. Open Setup to add them.");
    expect(rowKeywords()).toHaveLength(3);
    expect(submitButton().disabled).toBe(false);
  });

  it.each([
    {
      name: "deep YouTube list without cost",
      list: { deep: true, queries: 31, failed_queries: 2, source: "youtube" as const, cost_usd: 0 },
      line: "United States · deep · 31 requests (2 failed) · free · just now",
      tag: "YouTube suggestions",
    },
    {
      name: "quick list from the fallback",
      list: { deep: false, queries: 1, failed_queries: 0, source: "google" as const, cost_usd: 0.002, location_code: 2826 },
      line: "United Kingdom · quick · 1 request · cost $0.0020 · just now",
      tag: "Google search suggestions",
    },
  ])("$name: heading, source tag and facts line", async ({ list, line, tag }) => {
    nextList = ideaList({ ...list, ideas: [idea("cat toys diy")] });
    await open();
    await runSeed("cat toys");
    expect(text(".page-head h2")).toBe(`1 ideas for “cat toys” ${tag}`);
    expect(view!.q(".page-head .source-tag")?.className).toBe(`source-tag ${list.source}`);
    expect(text(".page-head p.hint")).toBe(line);
    const warning = view!.q(".page-head .notice.warn");
    if (list.source === "google") {
      expect(warning?.textContent).toBe(
        "These are Google web search suggestions, not YouTube's: YouTube's suggestion service didn't answer, " +
          "or the list was made before Korvanta 0.1.3. They show what people search for on Google, which can " +
          "differ from what they look for on YouTube. Try again later for YouTube's own.",
      );
      expect(warning?.querySelector("strong")?.textContent).toBe("Google web search");
    } else {
      expect(warning).toBeNull();
    }
  });

  it("says so when the list is empty, and when the filter matches nothing", async () => {
    nextList = ideaList({ ideas: [] });
    await open();
    await runSeed("zzz");
    expect(text(".page-head h2")).toBe("0 ideas for “cat toys” YouTube suggestions");
    expect(text(".toolbar .hint")).toBe("0 shown");
    expect(text("p.muted.top-gap")).toBe("YouTube had no suggestions for this seed. Try a shorter or broader one.");

    nextList = ideaList({ ideas: [idea("cat toys diy")] });
    await runSeed("cat toys");
    await type(view!.q<HTMLInputElement>('input[placeholder="Filter, e.g. diy"]')!, "nothing like it");
    expect(text("p.muted.top-gap")).toBe("No ideas match the filter.");
    expect(view!.q("table")).toBeNull();
  });
});

describe("shownIdeas", () => {
  const ideas = [idea("cat toys diy"), idea("diy cat scratching post"), idea("cat toys")];
  it.each([
    { filter: "", longTail: false, shown: ["cat toys diy", "diy cat scratching post", "cat toys"] },
    { filter: "  DIY ", longTail: false, shown: ["cat toys diy", "diy cat scratching post"] },
    { filter: "", longTail: true, shown: ["diy cat scratching post"] },
    { filter: "toys", longTail: true, shown: [] },
  ])("filter '$filter', long-tail $longTail", ({ filter, longTail, shown }) => {
    expect(shownIdeas(ideas, filter, longTail).map((i) => i.keyword)).toEqual(shown);
  });
});

describe("KeywordIdeasPage selection", () => {
  it("keeps hidden selections, selects and clears only the shown ideas from the header", async () => {
    await open();
    await runSeed("cat toys");
    const filter = view!.q<HTMLInputElement>('input[placeholder="Filter, e.g. diy"]')!;
    expect(text(".toolbar .hint")).toBe("3 shown");
    expect(view!.q<HTMLButtonElement>(".toolbar button.small:not(.ghost)")!.disabled).toBe(true);
    expect(text(".toolbar button.ghost.small")).toBe("Copy all shown");

    await click(checkbox("Select cat toys cheap"));
    await type(filter, "indoor");
    await click(checkbox("Select all shown"));
    expect(checkbox("Select all shown").checked).toBe(true);
    expect(text(".toolbar .hint")).toBe("2 selected");
    expect(text(".toolbar button.ghost.small")).toBe("Copy selected");

    await type(filter, "");
    expect(view!.all("tbody tr.selected").map((tr) => tr.children[1].textContent)).toEqual([
      "cat toys for indoor cats",
      "cat toys cheap",
    ]);
    expect(checkbox("Select all shown").checked).toBe(false);

    // All three shown: the header adds the missing one, then clears every shown one.
    await click(checkbox("Select all shown"));
    expect(text(".toolbar .hint")).toBe("3 selected");
    await type(filter, "indoor");
    await click(checkbox("Select all shown"));
    await type(filter, "");
    expect(view!.all("tbody tr.selected").map((tr) => tr.children[1].textContent)).toEqual([
      "cat toys diy",
      "cat toys cheap",
    ]);
  });

  it("long-tail only hides ideas of three words or fewer", async () => {
    await open();
    await runSeed("cat toys");
    await click(view!.q(".toolbar label.inline input[type=checkbox]")!);
    expect(rowKeywords()).toEqual(["cat toys for indoor cats"]);
    expect(text(".toolbar .hint")).toBe("1 shown");
  });
});

describe("KeywordIdeasPage tracking", () => {
  it.each([
    { keywords: 3, reply: 2, notice: 'Added 2 keywords to the rank tracker in "Alpha" (1 already tracked).' },
    { keywords: 1, reply: 1, notice: 'Added 1 keyword to the rank tracker in "Alpha".' },
    { keywords: 1, reply: 0, notice: 'Added 0 keywords to the rank tracker in "Alpha" (1 already tracked).' },
  ])("$keywords sent, $reply added", async ({ keywords, reply, notice }) => {
    overrides.add_keywords = () => reply;
    await open();
    await runSeed("cat toys");
    if (keywords === 1) {
      await press(view!.container, "Track", 1);
    } else {
      await click(checkbox("Select all shown"));
      await press(view!.container, "Track selected");
    }
    expect(text("p.notice")).toBe(notice);
    expect(text(".toolbar .hint")).toBe("3 shown");
  });

  it("tracks the selection in selection order into the first workspace, with the list's own market", async () => {
    nextList = ideaList({ location_code: 2826, language_code: "en", ideas: nextList.ideas });
    await open();
    await type(countrySelect(), "1");
    await runSeed("cat toys");
    await click(checkbox("Select cat toys cheap"));
    await click(checkbox("Select cat toys diy"));
    await press(view!.container, "Track selected");
    expect(fake.posted.find((p) => p.cmd === "add_keywords")!.text).toBe(
      '{"cmd":"add_keywords","args":{"workspaceId":1,"keywords":["cat toys cheap","cat toys diy"],"locationCode":2826,"languageCode":"en"}}',
    );
  });

  it("tracks into the chosen workspace", async () => {
    await open();
    await type(workspaceSelect(), "2");
    await runSeed("cat toys");
    await press(view!.container, "Track", 0);
    expect(fake.posted.find((p) => p.cmd === "add_keywords")!.args.workspaceId).toBe(2);
    expect(text("p.notice")).toBe('Added 1 keyword to the rank tracker in "Beta".');
  });

  it("asks for a workspace first and sends nothing when there is none", async () => {
    workspaces = [];
    await open();
    await runSeed("cat toys");
    await press(view!.container, "Track", 0);
    expect(text("p.error")).toBe("Create a workspace first (Workspaces page).");
    expect(fake.commands()).not.toContain("add_keywords");
  });

  it("keeps the selection and the earlier notice when tracking fails", async () => {
    await open();
    await runSeed("cat toys");
    await press(view!.container, "Track", 0);
    overrides.add_keywords = () => {
      throw new NativeError("Database error: disk I/O error");
    };
    await click(checkbox("Select cat toys diy"));
    await press(view!.container, "Track selected");
    expect(text("p.error")).toBe("Database error: disk I/O error");
    expect(text("p.notice")).toBe('Added 1 keyword to the rank tracker in "Alpha".');
    expect(text(".toolbar .hint")).toBe("1 selected");
  });
});

describe("KeywordIdeasPage copying", () => {
  it("copies the selection in its order, else every shown idea, one per line", async () => {
    await open();
    await runSeed("cat toys");
    await press(view!.container, "Copy all shown");
    expect(writeText).toHaveBeenLastCalledWith("cat toys diy\ncat toys for indoor cats\ncat toys cheap");
    expect(text("p.notice")).toBe("Copied 3 keywords.");

    await click(checkbox("Select cat toys cheap"));
    await press(view!.container, "Copy selected");
    expect(writeText).toHaveBeenLastCalledWith("cat toys cheap");
    expect(text("p.notice")).toBe("Copied 1 keyword.");
    expect(text(".toolbar .hint")).toBe("1 selected");
  });

  it("copies an empty text when nothing is shown", async () => {
    await open();
    await runSeed("cat toys");
    await type(view!.q<HTMLInputElement>('input[placeholder="Filter, e.g. diy"]')!, "nothing like it");
    await press(view!.container, "Copy all shown");
    expect(writeText).toHaveBeenLastCalledWith("");
    expect(text("p.notice")).toBe("Copied 0 keywords.");
  });

  it("says so when the clipboard refuses", async () => {
    writeText.mockImplementation(() => Promise.reject(new Error("denied")));
    await open();
    await runSeed("cat toys");
    await press(view!.container, "Copy all shown");
    expect(text("p.error")).toBe("Couldn't copy to the clipboard.");
  });
});

describe("KeywordIdeasPage history", () => {
  it("reopens a saved list without a paid call, emptying the selection and filter", async () => {
    recent = [
      ideaListSummary({ id: 7, seed: "dog beds", idea_count: 12, deep: false, source: "google", location_code: 2826 }),
      ideaListSummary({ id: 8, seed: "cat toys", idea_count: 3 }),
    ];
    overrides.get_idea_list = (args) => ideaList({ id: args.id as number, seed: "dog beds", source: "google", cost_usd: 0.002, ideas: [idea("dog beds large")] });
    await open();
    expect(view!.all("aside.recent li .hint").map((e) => e.textContent)).toEqual([
      "United Kingdom · quick · Google · just now",
      "United States · deep · just now",
    ]);
    await runSeed("cat toys");
    await click(checkbox("Select cat toys diy"));
    await type(view!.q<HTMLInputElement>('input[placeholder="Filter, e.g. diy"]')!, "diy");
    const before = fake.posted.length;

    await click(view!.all("aside.recent button.recent-item")[0]);
    expect(fake.commands().slice(before)).toEqual(["get_idea_list", "estimate_cost"]);
    expect(fake.posted.find((p) => p.cmd === "get_idea_list")!.args).toEqual({ id: 7 });
    expect(view!.all("aside.recent button.active").map((b) => b.textContent)).toEqual(["dog beds12"]);
    expect(rowKeywords()).toEqual(["dog beds large"]);
    expect(view!.q<HTMLInputElement>('input[placeholder="Filter, e.g. diy"]')!.value).toBe("");
    expect(text(".toolbar .hint")).toBe("1 shown");
    expect(seedInput().value).toBe("cat toys");
    expect(text(".page-head p.hint")).toContain("cost $0.0020");
  });

  it("shows a failed reopening's text and keeps the list shown", async () => {
    recent = [ideaListSummary({ id: 7 })];
    overrides.get_idea_list = () => {
      throw new NativeError("Idea list not found");
    };
    await open();
    await runSeed("cat toys");
    await click(view!.q("aside.recent button.recent-item")!);
    expect(text("p.error")).toBe("Idea list not found");
    expect(rowKeywords()).toHaveLength(3);
  });
});

describe("KeywordIdeasPage hand-over to the explorer", () => {
  it("hands the idea and the list's market over, whatever this page's country", async () => {
    const onExplore = vi.fn();
    nextList = ideaList({ location_code: 2826, ideas: nextList.ideas });
    await open(onExplore);
    await type(countrySelect(), "1");
    await runSeed("cat toys");
    await press(view!.container, "Explore", 1);
    expect(onExplore).toHaveBeenCalledWith("cat toys for indoor cats", 2826);
  });

  it("opens the explorer from the shell with the idea filled in and nothing run", async () => {
    nextList = ideaList({ location_code: 2826, ideas: nextList.ideas });
    view = await mount(<App />);
    await settle();
    await press(view.container, "Keyword ideas");
    await runSeed("cat toys");
    const before = fake.posted.length;
    await press(view.container, "Explore", 0);
    expect(view.q("button.nav.active")?.textContent).toBe("Keyword explorer");
    expect(text(".prefill")).toBe("cat toys diy 2826");
    expect(fake.posted.length).toBe(before);
  });
});
