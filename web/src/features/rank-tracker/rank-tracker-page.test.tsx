import { act, StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { runCallback } from "../../lib/bridge";
import { click, deferred, mount, press, settle, submit, type, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { overviewRow, rankSummary, workspace } from "../../test/records";
import type { KeywordOverview, RankSummary, TrackedVideo, Workspace } from "../../types/records";
import { RankTrackerPage, runNotice } from "./rank-tracker-page";

// One workspace's data as the fake native side holds it.
interface Data {
  rows: KeywordOverview[];
  videos: TrackedVideo[];
  summary: RankSummary;
}

let fake: FakeBridge;
let view: Mounted | null = null;
let workspaces: Workspace[];
let data: Record<number, Data>;
// Commands answered by a test itself; the rest by `standard`.
let overrides: Record<string, (args: Record<string, unknown>) => unknown>;

function standard(cmd: string, args: Record<string, unknown>): unknown {
  const ws = data[args.workspaceId as number];
  switch (cmd) {
    case "list_workspaces":
      return workspaces;
    case "get_auto_check":
      return true;
    case "rank_overview":
      return ws.rows;
    case "list_tracked_videos":
      return ws.videos;
    case "rank_summary":
      return ws.summary;
    case "estimate_cost":
      return {
        endpoint: args.endpoint,
        count: args.count,
        unit_usd: 0,
        total_usd: args.endpoint === "serp/youtube/organic/task_post" ? 0.0072 : 0.024,
        source: "settings",
      };
    case "list_competitor_channels":
      return [];
    case "onboarding_status":
      return { connected: true, workspace: true, channel: true, keywords: true, checked: true, competitor: true, dismissed: false };
    case "rank_visibility":
      return [];
    case "keyword_detail":
      return { history: [], latest: [] };
    case "plugin:event|listen":
      return 1;
    default:
      return null;
  }
}

beforeEach(() => {
  window.localStorage.clear();
  workspaces = [workspace(1, "Alpha", { channel_url: "https://www.youtube.com/@alpha" }), workspace(2, "Beta")];
  data = {
    1: { rows: [overviewRow({ id: 11, keyword: "alpha mic" })], videos: [], summary: rankSummary() },
    2: { rows: [overviewRow({ id: 21, keyword: "beta cam" })], videos: [], summary: rankSummary() },
  };
  overrides = {};
  fake = installFakeBridge((cmd, args) => (overrides[cmd] ? overrides[cmd](args) : standard(cmd, args)));
});

afterEach(() => {
  view?.unmount();
  view = null;
  fake.uninstall();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

async function open() {
  view = await mount(<RankTrackerPage onGoTo={() => {}} />);
  await settle();
  return view;
}

const sent = (cmd: string) => fake.posted.filter((p) => p.cmd === cmd).map((p) => p.args);
const keywords = () => view!.all("table.table tbody tr.clickable td.title").map((td) => td.textContent);
const workspaceSelect = () => view!.q<HTMLSelectElement>(".page-head select")!;
// The native side's "ranks-updated", sent to the page's live subscription.
async function ranksUpdated() {
  const subscriptions = fake.posted.filter((p) => p.cmd === "plugin:event|listen");
  const handler = subscriptions[subscriptions.length - 1].args.handler as number;
  await act(async () => runCallback(handler, { event: "ranks-updated", id: 1, payload: null }));
}
const checkAll = () => view!.q<HTMLButtonElement>("#check-all")!;

describe("RankTrackerPage views", () => {
  it("shows Loading… until the workspace list arrives", async () => {
    overrides.list_workspaces = () => new Promise(() => {});
    view = await mount(<RankTrackerPage onGoTo={() => {}} />);
    expect(view.container.innerHTML).toBe('<p class="muted">Loading…</p>');
  });

  it("shows the failure's text instead of staying on Loading… when the workspace list fails", async () => {
    overrides.list_workspaces = () => {
      throw new NativeError("DB lock poisoned");
    };
    await open();
    expect(view!.container.innerHTML).toBe('<p class="error">DB lock poisoned</p>');
  });

  it("asks for a workspace and shows the getting-started card when there is none", async () => {
    workspaces = [];
    overrides.onboarding_status = () => ({ connected: true, workspace: false, channel: false, keywords: false, checked: false, competitor: false, dismissed: false });
    await open();
    expect(view!.q("h1")?.textContent).toBe("Rank tracker");
    expect(view!.q("section > p.muted")?.textContent).toBe(
      "Create a workspace first (one per client or channel), then add keywords to track.",
    );
    expect(view!.q(".getting-started")).not.toBeNull();
    expect(view!.q("table")).toBeNull();
    expect(sent("rank_overview")).toEqual([]);
  });

  it("selects the first workspace when the stored one is gone, without storing it", async () => {
    window.localStorage.setItem("korvanta.rankWorkspace", "9");
    data[9] = { rows: [], videos: [], summary: rankSummary() };
    await open();
    expect(workspaceSelect().value).toBe("1");
    expect(keywords()).toEqual(["alpha mic"]);
    expect(window.localStorage.getItem("korvanta.rankWorkspace")).toBe("9");
  });

  it("counts a stored text that is not a workspace id as nothing stored", async () => {
    window.localStorage.setItem("korvanta.rankWorkspace", "abc");
    await open();
    expect(sent("rank_overview")).toEqual([{ workspaceId: 1 }]);
    expect(view!.q("p.error")).toBeNull();
  });

  it("starts loading the stored workspace at once, and stores a picked one", async () => {
    window.localStorage.setItem("korvanta.rankWorkspace", "2");
    await open();
    expect(fake.posted[0].cmd).toBe("list_workspaces");
    expect(sent("rank_overview")[0]).toEqual({ workspaceId: 2 });
    expect(keywords()).toEqual(["beta cam"]);
    await type(workspaceSelect(), "1");
    await settle();
    expect(window.localStorage.getItem("korvanta.rankWorkspace")).toBe("1");
    expect(keywords()).toEqual(["alpha mic"]);
  });

  it("shows the table, the price of both runs and the hint", async () => {
    data[1].rows = [
      overviewRow({
        id: 11,
        keyword: "alpha mic",
        location_code: 2826,
        last_checked_at: new Date(Date.now() - 5 * 60_000).toISOString(),
        own_rank: 3,
        has_prev: true,
        prev_own_rank: 7,
        competitor_rank: 1,
        competitor_title: "Rival video",
        competitor_channel: "Rival Co",
        last_error: "DataForSEO error 500: down",
      }),
      overviewRow({ id: 12, keyword: "alpha stand", location_code: 2250, pending: true }),
    ];
    await open();
    expect(view!.all("thead th").map((th) => th.textContent)).toEqual([
      "Keyword", "Country", "Your rank", "Change", "Best competitor", "Last checked", "",
    ]);
    const [first, second] = view!.all("tbody tr.clickable");
    const cells = [...first.children].map((td) => td.textContent);
    expect(cells).toEqual(["alpha mic", "United Kingdom", "#3", "▲ 4", "#1 · Rival Co", "5 min agoLast check failed", "Remove"]);
    expect(first.querySelector("td:nth-child(5) > span")?.getAttribute("title")).toBe("Rival video");
    expect(first.querySelector(".error.hint")?.getAttribute("title")).toBe("DataForSEO error 500: down");
    expect([...second.children].map((td) => td.textContent).slice(1, 6)).toEqual([
      "2250", "Checking…", "—", "—", "Waiting for results…",
    ]);
    expect(checkAll().textContent).toBe("Check all · Standard ≈ $0.0072");
    expect(view!.q(".toolbar > button.ghost")?.textContent).toBe("Live ≈ $0.02");
    expect(sent("estimate_cost")).toEqual([
      { endpoint: "serp/youtube/organic/task_post", count: 2 },
      { endpoint: "serp/youtube/organic/live/advanced", count: 2 },
    ]);
    expect(view!.q(".toolbar + p.hint")?.textContent).toBe(
      "Standard is cheaper and results arrive in a few minutes. Live is instant but costs more. Estimates are for all 2 keywords.",
    );
  });

  it("disables the runs, the export and the report without keywords, and still asks the price of one", async () => {
    data[1].rows = [];
    await open();
    expect(view!.q("p.muted.top-gap")?.textContent).toBe("No keywords yet. Add some below.");
    const disabled = ["Check all · Standard ≈ $0.0072", "Live ≈ $0.02", "Export CSV", "Client report"].map(
      (text) => [...view!.container.querySelectorAll("button")].find((b) => b.textContent === text)?.disabled,
    );
    expect(disabled).toEqual([true, true, true, true]);
    expect(view!.q(".toolbar + p.hint")?.textContent).toContain("Estimates are for all 0 keywords.");
    expect(sent("estimate_cost").map((a) => a.count)).toEqual([1, 1]);
  });

  it("shows the summary and the visibility card once a keyword has a completed check", async () => {
    data[1].summary = rankSummary({ checked: 1, ranking: 1, top3: 1, top10: 1, avg_rank: 2 });
    await open();
    expect(view!.q(".summary-panel")).not.toBeNull();
    expect(sent("rank_visibility")).toEqual([{ workspaceId: 1, days: 30 }]);
    expect(view!.q(".card.visibility")).not.toBeNull();
  });

  it("describes the workspace's channel in the tracked videos card", async () => {
    workspaces = [
      workspace(1, "Alpha", { channel_url: "https://www.youtube.com/user/old", channel_warning: "Old link" }),
      workspace(2, "Beta", { channel_url: "https://www.youtube.com/@beta" }),
      workspace(3, "Gamma"),
    ];
    data[3] = { rows: [], videos: [], summary: rankSummary() };
    await open();
    const line = () => view!.all(".grid2 > .card")[1].querySelector("p")!;
    expect(line().className).toBe("warn");
    expect(line().textContent).toBe(
      "⚠ This workspace's channel link (https://www.youtube.com/user/old) can't be matched, so none of its videos count as yours yet. Fix it on the Workspaces page, or add your videos here.",
    );
    await type(workspaceSelect(), "2");
    expect(line().className).toBe("hint");
    expect(line().textContent).toBe("Videos from https://www.youtube.com/@beta count as yours automatically. Add others here.");
    expect(line().querySelector(".mono")?.textContent).toBe("https://www.youtube.com/@beta");
    await type(workspaceSelect(), "3");
    expect(line().textContent).toBe(
      "Add your videos here, or set a channel link on the workspace so all its videos count as yours.",
    );
  });
});

describe("RankTrackerPage actions", () => {
  it("adds the trimmed non-empty lines and says when duplicates were skipped", async () => {
    await open();
    const form = view!.q<HTMLFormElement>("#add-keywords")!;
    await type(form.querySelector("select")!, "2");
    await type(form.querySelector("textarea")!, "  podcast mic \n\nalpha mic");
    overrides.add_keywords = () => 1;
    const before = sent("rank_overview").length;
    await submit(form);
    expect(sent("add_keywords")).toEqual([
      { workspaceId: 1, keywords: ["podcast mic", "alpha mic"], locationCode: 2826, languageCode: "en" },
    ]);
    expect(view!.q("p.notice")?.textContent).toBe("Added 1 keyword (duplicates skipped).");
    expect(form.querySelector("textarea")!.value).toBe("");
    expect(form.querySelector("select")!.value).toBe("2");
    expect(sent("rank_overview").length).toBe(before + 1);
  });

  it("keeps the typed keywords and shows the message when adding fails", async () => {
    await open();
    const form = view!.q<HTMLFormElement>("#add-keywords")!;
    await type(form.querySelector("textarea")!, "x");
    overrides.add_keywords = () => {
      throw new NativeError("Workspace not found");
    };
    await submit(form);
    expect(view!.q("p.error")?.textContent).toBe("Workspace not found");
    expect(form.querySelector("textarea")!.value).toBe("x");
  });

  it("runs a standard check, reads Queuing… meanwhile, shows the notice and reloads", async () => {
    await open();
    const run = deferred();
    overrides.run_checks = () => run.promise;
    await click(checkAll());
    expect(sent("run_checks")).toEqual([{ workspaceId: 1, mode: "standard" }]);
    expect(checkAll().textContent).toBe("Queuing…");
    expect(checkAll().disabled).toBe(true);
    expect(view!.q<HTMLButtonElement>(".toolbar > button.ghost")!.disabled).toBe(true);
    const before = sent("rank_overview").length;
    run.resolve({ queued: 12, completed: 0, failed: 1, cost_usd: 0.0072 });
    await settle();
    expect(view!.q("p.notice")?.textContent).toBe(
      "12 queued — results usually arrive within a few minutes, 1 failed. Cost: $0.0072.",
    );
    expect(checkAll().disabled).toBe(false);
    expect(sent("rank_overview").length).toBe(before + 1);
  });

  it("runs a live check reading Checking…, and reloads after a failed run", async () => {
    await open();
    const run = deferred();
    overrides.run_checks = () => run.promise;
    await press(view!.container, "Live ≈ $0.02");
    expect(sent("run_checks")).toEqual([{ workspaceId: 1, mode: "live" }]);
    expect(view!.q(".toolbar > button.ghost")?.textContent).toBe("Checking…");
    const before = sent("rank_overview").length;
    run.reject("DataForSEO credentials are not set. Open Setup to add them.");
    await settle();
    expect(view!.q("p.error")?.textContent).toBe("DataForSEO credentials are not set. Open Setup to add them.");
    expect(sent("rank_overview").length).toBe(before + 1);
  });

  it("builds the run notice from what happened", () => {
    expect(runNotice({ queued: 0, completed: 0, failed: 0, cost_usd: 0 })).toBe(
      "Nothing to check (keywords already waiting for results?). Cost: $0.",
    );
    expect(runNotice({ queued: 0, completed: 3, failed: 0, cost_usd: 0.06 })).toBe("3 checked. Cost: $0.06.");
  });

  it("removes a keyword only after confirmation, without opening its row", async () => {
    await open();
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    await press(view!.container, "Remove");
    expect(confirm).toHaveBeenCalledWith('Remove "alpha mic" and its rank history?');
    expect(sent("delete_keyword")).toEqual([]);
    expect(view!.q("tr.detail-row")).toBeNull();
    confirm.mockReturnValue(true);
    data[1].rows = [];
    await press(view!.container, "Remove");
    expect(sent("delete_keyword")).toEqual([{ keywordId: 11 }]);
    expect(view!.q("p.muted.top-gap")?.textContent).toBe("No keywords yet. Add some below.");
  });

  it("shows the message of a failed keyword deletion", async () => {
    await open();
    vi.spyOn(window, "confirm").mockReturnValue(true);
    overrides.delete_keyword = () => {
      throw new NativeError("Database error: locked");
    };
    await press(view!.container, "Remove");
    expect(view!.q("p.error")?.textContent).toBe("Database error: locked");
    expect(keywords()).toEqual(["alpha mic"]);
  });

  it("adds a tracked video as typed, lists it with its watch link, and shows a failed removal", async () => {
    await open();
    const form = view!.all<HTMLFormElement>(".grid2 form.toolbar.tight")[0];
    await type(form.querySelector("input")!, " dQw4w9WgXcQ ");
    await type(form.querySelector("select")!, "comp");
    data[1].videos = [{ id: 5, video_id: "dQw4w9WgXcQ", is_own: false, label: null }];
    await submit(form);
    expect(sent("add_tracked_video")).toEqual([{ workspaceId: 1, input: " dQw4w9WgXcQ ", isOwn: false, label: null }]);
    expect(form.querySelector("input")!.value).toBe("");
    expect(form.querySelector("select")!.value).toBe("comp");
    const item = view!.q("ul.plain li")!;
    expect(item.querySelector(".tag.comp")?.textContent).toBe("Competitor");
    const link = item.querySelector("a.mono")!;
    expect([link.textContent, link.getAttribute("href"), link.getAttribute("target")]).toEqual([
      "dQw4w9WgXcQ",
      "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
      "_blank",
    ]);
    overrides.delete_tracked_video = () => {
      throw new NativeError("Tracked video not found");
    };
    await click(item.querySelector("button")!);
    expect(sent("delete_tracked_video")).toEqual([{ id: 5 }]);
    expect(view!.q("p.error")?.textContent).toBe("Tracked video not found");
  });

  it("saves a client report, opens it, and offers Open and Show file", async () => {
    await open();
    await type(view!.q<HTMLSelectElement>('select[aria-label="Report period"]')!, "90");
    overrides.create_report = () => "/home/u/Downloads/Korvanta-report-Alpha-2026-03-01.html";
    await press(view!.container, "Client report");
    expect(sent("create_report")).toEqual([{ workspaceId: 1, days: 90 }]);
    expect(sent("plugin:opener|open_path")).toEqual([{ path: "/home/u/Downloads/Korvanta-report-Alpha-2026-03-01.html" }]);
    const notice = view!.q(".notice.row-between")!;
    expect(notice.textContent).toContain(
      "Report saved to Downloads as Korvanta-report-Alpha-2026-03-01.html and opened in your browser. Print it from there to save a PDF.",
    );
    expect(notice.querySelector("strong")?.textContent).toBe("Korvanta-report-Alpha-2026-03-01.html");
    await press(notice, "Show file");
    expect(sent("reveal_file")).toEqual([{ path: "/home/u/Downloads/Korvanta-report-Alpha-2026-03-01.html" }]);
    overrides["plugin:opener|open_path"] = () => {
      throw new NativeError("No application for this file");
    };
    await press(notice, "Open");
    expect(view!.q("p.error")?.textContent).toBe("No application for this file");
  });

  it("exports the rank history, replacing the report notice, and shows the file", async () => {
    await open();
    overrides.create_report = () => "C:\\Users\\u\\Downloads\\Korvanta-report-a.html";
    await press(view!.container, "Client report");
    overrides.export_rank_history = () => ({ path: "C:\\Users\\u\\Downloads\\Korvanta-ranks-a.csv", rows: 1 });
    await press(view!.container, "Export CSV");
    expect(sent("export_rank_history")).toEqual([{ workspaceId: 1 }]);
    const notices = view!.all(".notice.row-between");
    expect(notices).toHaveLength(1);
    expect(notices[0].querySelector("span")?.textContent).toBe(
      "Saved 1 row of rank history to Downloads as Korvanta-ranks-a.csv.",
    );
    overrides.reveal_file = () => {
      throw new NativeError("File manager not available");
    };
    await press(notices[0], "Show file");
    expect(sent("reveal_file")).toEqual([{ path: "C:\\Users\\u\\Downloads\\Korvanta-ranks-a.csv" }]);
    expect(view!.q("p.error")?.textContent).toBe("File manager not available");
  });

  it("shows a failed report and keeps the earlier report notice", async () => {
    await open();
    overrides.create_report = () => "/d/Korvanta-report-1.html";
    await press(view!.container, "Client report");
    overrides.create_report = () => {
      throw new NativeError("Nothing to report yet");
    };
    await press(view!.container, "Client report");
    expect(view!.q("p.error")?.textContent).toBe("Nothing to report yet");
    expect(view!.q(".notice.row-between strong")?.textContent).toBe("Korvanta-report-1.html");
  });

  it("takes the daily-checks setting and changes it at once, keeping the new state on failure", async () => {
    overrides.get_auto_check = () => false;
    await open();
    const box = view!.q<HTMLInputElement>("label.inline input[type=checkbox]")!;
    expect(view!.q("label.inline")?.textContent).toBe("Check every keyword daily while Korvanta is open");
    expect(box.checked).toBe(false);
    overrides.set_auto_check = () => {
      throw new NativeError("DB lock poisoned");
    };
    await click(box);
    expect(sent("set_auto_check")).toEqual([{ enabled: true }]);
    expect(box.checked).toBe(true);
    expect(view!.q("p.error")?.textContent).toBe("DB lock poisoned");
  });

  it("opens one keyword's detail at a time and closes it on a second click or a workspace change", async () => {
    data[1].rows = [overviewRow({ id: 11, keyword: "a" }), overviewRow({ id: 12, keyword: "b" })];
    await open();
    const rowsOf = () => view!.all("tbody tr.clickable");
    await click(rowsOf()[0]);
    expect(rowsOf()[0].className).toBe("clickable open");
    expect(view!.q("tr.detail-row td")?.getAttribute("colspan")).toBe("7");
    expect(sent("keyword_detail")).toEqual([{ keywordId: 11 }]);
    expect(view!.q("tr.detail-row .detail")?.textContent).toBe("No completed checks yet.");
    await click(rowsOf()[1]);
    expect(view!.all("tr.detail-row")).toHaveLength(1);
    expect(rowsOf()[1].className).toBe("clickable open");
    await click(rowsOf()[1]);
    expect(view!.q("tr.detail-row")).toBeNull();
    await click(rowsOf()[0]);
    await type(workspaceSelect(), "2");
    await settle();
    expect(view!.q("tr.detail-row")).toBeNull();
  });
});

describe("RankTrackerPage reloads", () => {
  it("never applies a late reply of the workspace left after a quick switch", async () => {
    const late = deferred<KeywordOverview[]>();
    let slow = false;
    overrides.rank_overview = (args) => (slow && args.workspaceId === 1 ? late.promise : data[args.workspaceId as number].rows);
    await open();
    slow = true;
    // A reload of workspace 1 starts (through "ranks-updated"), then the user switches.
    await ranksUpdated();
    await type(workspaceSelect(), "2");
    await settle();
    expect(keywords()).toEqual(["beta cam"]);
    late.resolve([overviewRow({ id: 11, keyword: "alpha mic" })]);
    await settle();
    expect(keywords()).toEqual(["beta cam"]);
    vi.spyOn(window, "confirm").mockReturnValue(true);
    await press(view!.container, "Remove");
    expect(sent("delete_keyword")).toEqual([{ keywordId: 21 }]);
  });

  it("shows the other workspace's data only once its own reply arrived", async () => {
    const beta = deferred<KeywordOverview[]>();
    overrides.rank_overview = (args) => (args.workspaceId === 2 ? beta.promise : data[1].rows);
    await open();
    await type(workspaceSelect(), "2");
    expect(keywords()).toEqual([]);
    expect(view!.q("p.muted.top-gap")?.textContent).toBe("Loading…");
    beta.resolve(data[2].rows);
    await settle();
    expect(keywords()).toEqual(["beta cam"]);
  });

  it("keeps one live subscription under strict mode's double effects", async () => {
    view = await mount(
      <StrictMode>
        <RankTrackerPage onGoTo={() => {}} />
      </StrictMode>,
    );
    await settle();
    const listens = fake.posted.filter((p) => p.cmd === "plugin:event|listen").length;
    const unlistens = fake.posted.filter((p) => p.cmd === "plugin:event|unlisten").length;
    expect(listens - unlistens).toBe(1);
    const before = sent("rank_overview").length;
    await ranksUpdated();
    await settle();
    expect(sent("rank_overview").length).toBe(before + 1);
    expect(keywords()).toEqual(["alpha mic"]);
  });

  it("reloads on ranks-updated and drops the subscription when the page is left", async () => {
    await open();
    const subscribe = fake.posted.filter((p) => p.cmd === "plugin:event|listen");
    const live = subscribe[subscribe.length - 1];
    expect(live.args.event).toBe("ranks-updated");
    const handler = live.args.handler as number;
    const before = sent("rank_overview").length;
    await act(async () => runCallback(handler, { event: "ranks-updated", id: 1, payload: null }));
    await settle();
    expect(sent("rank_overview").length).toBe(before + 1);
    view!.unmount();
    view = null;
    await settle();
    expect(fake.commands()).toContain("plugin:event|unlisten");
  });

  it("collects every 30 seconds while a keyword waits, and stops once none does or the page is left", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    data[1].rows = [overviewRow({ id: 11, keyword: "a", pending: true })];
    await open();
    await act(async () => vi.advanceTimersByTime(29_999));
    expect(sent("collect_results")).toHaveLength(0);
    const before = sent("rank_overview").length;
    await act(async () => vi.advanceTimersByTime(1));
    await settle();
    expect(sent("collect_results")).toHaveLength(1);
    expect(sent("rank_overview").length).toBe(before + 1);
    await act(async () => vi.advanceTimersByTime(30_000));
    await settle();
    expect(sent("collect_results")).toHaveLength(2);

    data[1].rows = [overviewRow({ id: 11, keyword: "a", last_checked_at: "2026-03-01T10:00:00Z", own_rank: 2 })];
    await act(async () => vi.advanceTimersByTime(30_000));
    await settle();
    expect(sent("collect_results")).toHaveLength(3);
    await act(async () => vi.advanceTimersByTime(90_000));
    expect(sent("collect_results")).toHaveLength(3);

    data[1].rows = [overviewRow({ id: 11, keyword: "a", pending: true })];
    await ranksUpdated();
    await settle();
    view!.unmount();
    view = null;
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(sent("collect_results")).toHaveLength(3);
  });

  it("ignores a failed collection and shows a failed reload in the error line", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    data[1].rows = [overviewRow({ id: 11, keyword: "a", pending: true })];
    await open();
    overrides.collect_results = () => {
      throw new NativeError("Network error: offline");
    };
    await act(async () => vi.advanceTimersByTime(30_000));
    await settle();
    expect(view!.q("p.error")).toBeNull();
    overrides.rank_summary = () => {
      throw new NativeError("Database error: disk I/O");
    };
    await ranksUpdated();
    await settle();
    expect(view!.q("p.error")?.textContent).toBe("Database error: disk I/O");
    expect(keywords()).toEqual(["a"]);
  });

  // A first load that fails for a while: rank_overview answers `message` until `failing` is cleared.
  let failing = false;
  function failFirstLoad(message: string) {
    failing = true;
    overrides.rank_overview = (args) => {
      if (failing) throw new NativeError(message);
      return data[args.workspaceId as number].rows;
    };
  }
  const failure = () => view!.q(".notice.row-between.top-gap");
  const disabledTools = () =>
    ["#check-all", ".toolbar > button.ghost"].map((s) => view!.q<HTMLButtonElement>(s)!.disabled);

  it("shows a failed first load where the table goes, and loads again on Try again", async () => {
    failFirstLoad("Database error: disk I/O");
    await open();
    expect(view!.q("p.error")?.textContent).toBe("Database error: disk I/O");
    expect(failure()?.querySelector("span")?.textContent).toBe("This workspace's keywords couldn't be loaded.");
    expect(view!.container.textContent).not.toContain("Loading…");
    expect(disabledTools()).toEqual([true, true]);

    // Still failing: Loading… while it runs, then the failure again.
    const again = deferred<KeywordOverview[]>();
    overrides.rank_overview = () => again.promise;
    await press(failure()!, "Try again");
    expect(view!.q("p.error")).toBeNull();
    expect(view!.q("p.muted.top-gap")?.textContent).toBe("Loading…");
    again.reject("Database error: locked");
    await settle();
    expect(view!.q("p.error")?.textContent).toBe("Database error: locked");
    expect(failure()).not.toBeNull();

    delete overrides.rank_overview;
    await press(failure()!, "Try again");
    expect(keywords()).toEqual(["alpha mic"]);
    expect(failure()).toBeNull();
    expect(view!.q("p.error")).toBeNull();
    expect(disabledTools()).toEqual([false, false]);
  });

  it.each<[string, () => Promise<void>]>([
    ["a ranks-updated event", ranksUpdated],
    [
      "added keywords",
      async () => {
        const form = view!.q<HTMLFormElement>("#add-keywords")!;
        await type(form.querySelector("textarea")!, "alpha mic");
        overrides.add_keywords = () => 1;
        await submit(form);
      },
    ],
  ])("brings the table back after a failed first load on %s", async (_, reloadBy) => {
    data[1].videos = [{ id: 5, video_id: "dQw4w9WgXcQ", is_own: true, label: null }];
    failFirstLoad("Network error: offline");
    await open();
    expect(failure()).not.toBeNull();
    expect(view!.q("ul.plain")).toBeNull();
    failing = false;
    await reloadBy();
    await settle();
    expect(keywords()).toEqual(["alpha mic"]);
    expect(view!.q("ul.plain .mono")?.textContent).toBe("dQw4w9WgXcQ");
    expect(failure()).toBeNull();
    expect(disabledTools()).toEqual([false, false]);
  });

  it("keeps the error line, report notice and export notice on a workspace change, and clears the notice", async () => {
    await open();
    overrides.add_keywords = () => 0;
    const form = view!.q<HTMLFormElement>("#add-keywords")!;
    await type(form.querySelector("textarea")!, "x");
    await submit(form);
    expect(view!.q("p.notice")?.textContent).toBe("Added 0 keywords (duplicates skipped).");
    overrides.export_rank_history = () => ({ path: "/d/a.csv", rows: 3 });
    await press(view!.container, "Export CSV");
    overrides.set_auto_check = () => {
      throw new NativeError("DB lock poisoned");
    };
    await click(view!.q("label.inline input")!);
    await type(workspaceSelect(), "2");
    await settle();
    expect(view!.q("p.notice")).toBeNull();
    expect(view!.q(".notice.row-between span")?.textContent).toBe("Saved 3 rows of rank history to Downloads as a.csv.");
    expect(view!.q("p.error")?.textContent).toBe("DB lock poisoned");
  });
});
