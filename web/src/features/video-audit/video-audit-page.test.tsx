import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { click, deferred, mount, press, settle, submit, type, type Mounted } from "../../test/dom";
import { installFakeBridge, NativeError, type FakeBridge } from "../../test/fake-bridge";
import { audit, auditSummary, check, transcript, videoInfo } from "../../test/audit-records";
import { workspace } from "../../test/records";
import type { Audit, AuditSummary, Check, Workspace } from "../../types/records";
import { groupChecks } from "./audit-checklist";
import { VideoAuditPage } from "./video-audit-page";

const PRICES: Record<string, number> = {
  "serp/youtube/video_info/live/advanced": 0.006,
  "serp/youtube/video_subtitles/live/advanced": 0.004,
  "anthropic/messages": 0.04,
};

let fake: FakeBridge;
let view: Mounted | null = null;
let workspaces: Workspace[];
let recent: AuditSummary[];
let nextAudit: Audit;
let overrides: Record<string, (args: Record<string, unknown>) => unknown>;

function standard(cmd: string, args: Record<string, unknown>): unknown {
  switch (cmd) {
    case "list_workspaces":
      return workspaces;
    case "recent_audits":
      return recent;
    case "estimate_cost": {
      const unit = PRICES[args.endpoint as string];
      return { endpoint: args.endpoint, count: args.count, unit_usd: unit, total_usd: unit, source: "fallback" };
    }
    case "audit_video":
      return nextAudit;
    case "has_anthropic_key":
      return true;
    default:
      return null;
  }
}

beforeEach(() => {
  workspaces = [workspace(1, "Alpha"), workspace(2, "Beta")];
  recent = [];
  nextAudit = audit();
  overrides = {};
  fake = installFakeBridge((cmd, args) => (overrides[cmd] ? overrides[cmd](args) : standard(cmd, args)));
});

afterEach(() => {
  view?.unmount();
  view = null;
  fake.uninstall();
  vi.restoreAllMocks();
});

async function open() {
  view = await mount(<VideoAuditPage />);
  await settle();
  return view;
}

const videoInput = () => view!.q<HTMLInputElement>('input[placeholder="YouTube video URL or ID"]')!;
const keywordInput = () => view!.q<HTMLInputElement>('input[placeholder="Target keyword (recommended)"]')!;
const transcriptSwitch = () => view!.q<HTMLInputElement>("form label.inline input[type=checkbox]")!;
const submitButton = () => view!.q<HTMLButtonElement>("form button[type=submit]")!;
const text = (selector: string) => view!.q(selector)?.textContent ?? null;
const texts = (selector: string) => view!.all(selector).map((e) => e.textContent);

async function runAudit(video = "https://youtu.be/dQw4w9WgXcQ", keyword = "cat toys") {
  await type(videoInput(), video);
  await type(keywordInput(), keyword);
  await submit(view!.q<HTMLFormElement>("form")!);
}

describe("VideoAuditPage before an audit", () => {
  it("loads the saved audits, the workspaces and the estimate of details plus captions", async () => {
    await open();
    expect(fake.posted.map((p) => p.text)).toEqual([
      '{"cmd":"recent_audits","args":{}}',
      '{"cmd":"list_workspaces","args":{}}',
      '{"cmd":"estimate_cost","args":{"endpoint":"serp/youtube/video_info/live/advanced","count":1}}',
      '{"cmd":"estimate_cost","args":{"endpoint":"serp/youtube/video_subtitles/live/advanced","count":1}}',
    ]);
    expect(submitButton().textContent).toBe("Audit (≈ $0.01)");
    expect(text("aside.recent .hint")).toBe("Audits you run are saved here. Reopening one is free.");
    expect(texts('select[aria-label="Workspace"] option')).toEqual(["No workspace", "Alpha", "Beta"]);
    expect(view!.q(".video-head")).toBeNull();
  });

  it("asks again without the captions when the transcript switch goes off", async () => {
    await open();
    const before = fake.posted.length;
    await click(transcriptSwitch());
    await settle();
    expect(fake.posted.slice(before).map((p) => p.args.endpoint)).toEqual(["serp/youtube/video_info/live/advanced"]);
    expect(submitButton().textContent).toBe("Audit (≈ $0.0060)");
  });

  it("shows the button without a cost while the estimate fails", async () => {
    overrides.estimate_cost = () => {
      throw new NativeError("DB lock poisoned");
    };
    await open();
    expect(submitButton().textContent).toBe("Audit");
    expect(view!.q(".error")).toBeNull();
  });
});

describe("VideoAuditPage runs", () => {
  it("sends the inputs as typed, busy until the reply, then shows the audit and marks it in the list", async () => {
    const reply = deferred<Audit>();
    overrides.audit_video = () => reply.promise;
    await open();
    await type(view!.q<HTMLSelectElement>('select[aria-label="Country"]')!, "2");
    await type(view!.q<HTMLSelectElement>('select[aria-label="Workspace"]')!, "2");
    await click(transcriptSwitch());
    await runAudit(" dQw4w9WgXcQ ", "  Cat TOYS ");
    expect(fake.posted.find((p) => p.cmd === "audit_video")!.text).toBe(
      '{"cmd":"audit_video","args":{"video":" dQw4w9WgXcQ ","keyword":"  Cat TOYS ","locationCode":2826,' +
        '"languageCode":"en","includeTranscript":false,"workspaceId":2}}',
    );
    expect(submitButton().textContent).toBe("Auditing…");
    expect(submitButton().disabled).toBe(true);

    recent = [auditSummary({ id: 1 })];
    reply.resolve(audit({ id: 1 }));
    await settle();
    expect(submitButton().disabled).toBe(false);
    expect(text(".video-head a.title.big-title")).toBe("Best cat toys 2026");
    expect(texts("aside.recent button.active")).toEqual(["Best cat toys 202680"]);
    expect(fake.commands().filter((c) => c === "recent_audits")).toHaveLength(2);
    expect(keywordInput().value).toBe("  Cat TOYS ");
  });

  it("sends a null workspace when none is chosen", async () => {
    await open();
    await runAudit();
    expect(fake.posted.find((p) => p.cmd === "audit_video")!.args.workspaceId).toBeNull();
  });

  it("keeps the earlier audit under a failure's text", async () => {
    await open();
    await runAudit();
    overrides.audit_video = () => {
      throw new NativeError("That doesn't look like a YouTube video URL or ID");
    };
    await runAudit("nope");
    expect(text("p.error")).toBe("That doesn't look like a YouTube video URL or ID");
    expect(text(".video-head a.title")).toBe("Best cat toys 2026");
  });

  it("reopens a saved audit without a paid call and leaves the form as it was", async () => {
    recent = [auditSummary({ id: 4, title: "Old one", keyword: "", score: 49 }), auditSummary({ id: 5 })];
    overrides.get_audit = (args) => audit({ id: args.id as number, video: videoInfo({ title: "Old one" }), keyword: "" });
    await open();
    expect(texts("aside.recent li > .hint")).toEqual(["no keyword · just now", "cat toys · just now"]);
    await type(videoInput(), "typed");
    const before = fake.posted.length;
    await click(view!.all("aside.recent button.recent-item")[0]);
    const after = fake.commands().slice(before);
    expect(after).not.toContain("audit_video");
    expect(after).not.toContain("suggest_for_audit");
    expect(fake.posted.find((p) => p.cmd === "get_audit")!.args).toEqual({ id: 4 });
    expect(texts("aside.recent button.active")).toEqual(["Old one49"]);
    expect(videoInput().value).toBe("typed");
    expect(text(".video-head a.title")).toBe("Old one");
  });
});

describe("VideoAuditPage shows an audit", () => {
  it.each([
    { score: 75, cls: "easy" },
    { score: 74, cls: "medium" },
    { score: 50, cls: "medium" },
    { score: 49, cls: "hard" },
  ])("score $score is coloured $cls on the head and in the list", async ({ score, cls }) => {
    nextAudit = audit({ score });
    recent = [auditSummary({ score })];
    await open();
    await runAudit();
    expect(view!.q(".audit-score .score")?.className).toBe(`score ${cls}`);
    expect(view!.q("aside.recent .pill")?.className).toBe(`pill ${cls}`);
  });

  it.each([
    { statuses: [] as Check["status"][], line: "Nothing to fix" },
    { statuses: ["pass", "info"] as Check["status"][], line: "Nothing to fix" },
    { statuses: ["warn", "pass"] as Check["status"][], line: "1 thing to improve" },
    { statuses: ["fail", "warn", "pass"] as Check["status"][], line: "2 things to improve" },
  ])("checks $statuses: $line", async ({ statuses, line }) => {
    nextAudit = audit({ checks: statuses.map((s, i) => check(`c${i}`, "Title", s)) });
    await open();
    await runAudit();
    expect(texts(".audit-score .hint")).toEqual(["/ 100", line]);
  });

  it.each([
    {
      name: "every fact",
      video: { channel_name: "Cat Corner", subscribers_count: 15300, publication_date: "2025-03-01", duration_seconds: 724, category: "Pets", views_count: 2345678, likes_count: 950, comments_count: 12 },
      facts: "Cat Corner · 15.3K subscribers · 2025-03-01 · 12:04 · Pets",
      stats: ["2.3M", "950", "12"],
    },
    {
      name: "nothing known",
      video: { channel_name: null, publication_date: "", category: "" },
      facts: "Unknown channel",
      stats: ["—", "—", "—"],
    },
  ])("the head with $name", async ({ video, facts, stats }) => {
    nextAudit = audit({ video: videoInfo(video) });
    await open();
    await runAudit();
    expect(text(".video-head .grow > p.hint")).toBe(facts);
    expect(texts(".small-stats strong")).toEqual(stats);
    expect(texts(".small-stats .hint")).toEqual(["views", "likes", "comments"]);
  });

  it("links the title and the thumbnail to the watch page, and shows no image without a thumbnail", async () => {
    nextAudit = audit({ video: videoInfo({ thumbnail_url: "https://i.ytimg.com/vi/x/hq.jpg" }) });
    await open();
    await runAudit();
    const links = view!.all<HTMLAnchorElement>(".video-head a");
    expect(links.map((a) => a.getAttribute("href"))).toEqual([
      "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
      "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
    ]);
    expect(links.every((a) => a.target === "_blank" && a.rel === "noreferrer")).toBe(true);
    expect(view!.q<HTMLImageElement>(".video-head img.thumb")!.alt).toBe("");

    nextAudit = audit({ video: videoInfo({ thumbnail_url: "" }) });
    await runAudit();
    expect(view!.q(".video-head img")).toBeNull();
  });

  it.each([
    { keyword: "cat toys", line: "Target keyword: cat toys · United States · audited just now · cost $0.01" },
    { keyword: "", line: "No target keyword · United States · audited just now · cost $0.01" },
  ])("summary line for keyword '$keyword'", async ({ keyword, line }) => {
    nextAudit = audit({ keyword });
    await open();
    await runAudit();
    expect(text(".video-head + p.hint")).toBe(line);
  });

  it("lists the groups in their order and each group's checks worst first", async () => {
    nextAudit = audit({
      checks: [
        check("likes", "Engagement", "pass"),
        check("title_length", "Title", "info"),
        check("title_keyword", "Title", "pass"),
        check("title_case", "Title", "warn"),
        check("title_front", "Title", "fail"),
        check("tags_count", "Tags", "warn"),
        check("odd", "Other" as Check["group"], "fail"),
      ],
    });
    await open();
    await runAudit();
    expect(texts(".checks .card h2")).toEqual(["Title", "Tags", "Engagement"]);
    const title = view!.all(".checks .card")[0];
    expect([...title.querySelectorAll("li")].map((li) => li.className)).toEqual(["fail", "warn", "pass", "info"]);
    expect([...title.querySelectorAll(".icon")].map((i) => [i.textContent, i.getAttribute("aria-label")])).toEqual([
      ["✕", "fail"],
      ["!", "warn"],
      ["✓", "pass"],
      ["i", "info"],
    ]);
    expect(title.querySelector("li strong")?.textContent).toBe("title_front title");
    expect(title.querySelector("li .hint")?.textContent).toBe("title_front detail");
  });

  it.each([
    {
      name: "captions read, keyword said 12 times",
      keyword: "cat toys",
      transcript: { language: "en", auto_generated: true, word_count: 1234, keyword_hits: Array.from({ length: 12 }, (_, i) => ({ start: 75.9 + i, text: `hit ${i}` })) },
      subtitles: 1,
      lines: ["1,234 words · en (automatic captions)"],
      hits: 8,
    },
    {
      name: "captions read, keyword never said",
      keyword: "cat toys",
      transcript: { language: "en-GB", auto_generated: false, word_count: 5, keyword_hits: [] },
      subtitles: 1,
      lines: ["5 words · en-GB (uploaded captions)", "The keyword is never said."],
      hits: 0,
    },
    {
      name: "captions read, no keyword",
      keyword: "",
      transcript: { language: "en", auto_generated: false, word_count: 5, keyword_hits: [] },
      subtitles: 1,
      lines: ["5 words · en (uploaded captions)"],
      hits: 0,
    },
    {
      name: "captions not asked for",
      keyword: "cat toys",
      transcript: {},
      subtitles: 2,
      lines: ["Transcript not checked for this audit."],
      hits: 0,
    },
    {
      name: "no captions",
      keyword: "cat toys",
      transcript: { language: "" },
      subtitles: 0,
      lines: ["No captions available, so the transcript couldn't be read."],
      hits: 0,
    },
  ])("transcript card: $name", async ({ keyword, transcript: t, subtitles, lines, hits }) => {
    const tracks = Array.from({ length: subtitles }, () => ({ language: "en", is_auto_generated: false, is_translatable: true }));
    nextAudit = audit({ keyword, transcript: transcript(t), video: videoInfo({ subtitles: tracks }) });
    await open();
    await runAudit();
    const card = view!.all(".grid2.top-gap > .card")[1];
    expect(card.querySelector("h2")?.textContent).toBe("Transcript");
    expect([...card.querySelectorAll(":scope > p.hint")].map((p) => p.textContent)).toEqual(lines);
    expect(card.querySelectorAll("li").length).toBe(hits);
    if (hits > 0) {
      const first = card.querySelector<HTMLAnchorElement>("li a.mono")!;
      expect(first.textContent).toBe("1:15");
      expect(first.getAttribute("href")).toBe("https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=75s");
      expect(card.querySelector("li .hint")?.textContent).toBe("hit 0");
    }
  });

  it.each([
    { tags: ["cat toys", "diy"], heading: "Tags (2)", chips: ["cat toys", "diy"], hint: null },
    { tags: [], heading: "Tags (0)", chips: [], hint: "This video has no tags." },
  ])("tags card: $heading", async ({ tags, heading, chips, hint }) => {
    nextAudit = audit({ video: videoInfo({ tags }) });
    await open();
    await runAudit();
    const card = view!.all(".grid2.top-gap > .card")[0];
    expect(card.querySelector("h2")?.textContent).toBe(heading);
    expect([...card.querySelectorAll(".chips .chip")].map((c) => c.textContent)).toEqual(chips);
    expect(card.querySelector("p.hint")?.textContent ?? null).toBe(hint);
  });

  it("opens and closes the description, and closes it for the next audit", async () => {
    nextAudit = audit({ video: videoInfo({ description: "Line one\nLine two" }) });
    await open();
    await runAudit();
    expect(view!.q("pre.desc")).toBeNull();
    await press(view!.container, "Show");
    expect(text("pre.desc")).toBe("Line one\nLine two");
    await press(view!.container, "Hide");
    expect(view!.q("pre.desc")).toBeNull();

    await press(view!.container, "Show");
    nextAudit = audit({ id: 2, video: videoInfo({ description: "" }) });
    await runAudit();
    expect(view!.q("pre.desc")).toBeNull();
    await press(view!.container, "Show");
    expect(text("pre.desc")).toBe("(empty)");
  });
});

describe("groupChecks", () => {
  it("keeps the reply's order among checks of equal status", () => {
    const checks = [
      check("b", "Description", "pass"),
      check("a", "Description", "warn"),
      check("c", "Description", "pass"),
      check("d", "Description", "warn"),
    ];
    expect(groupChecks(checks).map((g) => [g.name, g.checks.map((c) => c.id)])).toEqual([
      ["Description", ["a", "d", "b", "c"]],
    ]);
  });
});
