import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { deferred, mount, settle, type, type Mounted } from "../../test/dom";
import type { HistoryPoint, VisibilityDay } from "../../types/records";
import {
  MiniChart,
  miniPath,
  miniTicks,
  miniX,
  miniY,
  RankHistoryChart,
  rankSeries,
  VisibilityCard,
  visibilityScales,
} from "./rank-charts";

let fake: FakeBridge;
let view: Mounted | null = null;

beforeEach(() => {
  fake = installFakeBridge();
});
afterEach(() => {
  view?.unmount();
  view = null;
  fake.uninstall();
});

const day = (date: string, checked: number, top10: number, avg_rank: number | null): VisibilityDay => ({
  date,
  checked,
  ranking: top10,
  top10,
  avg_rank,
});
const point = (checked_at: string, own_rank: number | null, competitor_rank: number | null = null): HistoryPoint => ({
  checked_at,
  own_rank,
  competitor_rank,
});

describe("MiniChart geometry", () => {
  it("spreads points over the plot width and puts a single point in the middle", () => {
    expect(miniX(0, 5)).toBe(30);
    expect(miniX(4, 5)).toBe(292);
    expect(miniX(1, 5)).toBeCloseTo(95.5);
    expect(miniX(0, 1)).toBe(161);
  });

  it("draws 0 at the bottom and the maximum at the top, and rank 1 at the top on an inverted scale", () => {
    expect(miniY(0, 4, false)).toBe(98);
    expect(miniY(4, 4, false)).toBe(10);
    expect(miniY(2, 4, false)).toBe(54);
    expect(miniY(1, 20, true)).toBe(10);
    expect(miniY(20, 20, true)).toBe(98);
    // A range of one value still divides by at least 1.
    expect(miniY(1, 1, true)).toBe(10);
  });

  it("writes the path with one decimal, bridging points without a value", () => {
    expect(miniPath([0, 2, 4], 4, false)).toBe("M30.0,98.0L161.0,54.0L292.0,10.0");
    expect(miniPath([0, null, 4], 4, false)).toBe("M30.0,98.0L292.0,10.0");
    expect(miniPath([null, null], 4, false)).toBe("");
  });

  it("draws each tick once", () => {
    expect(miniTicks(1, false)).toEqual([0, 1]);
    expect(miniTicks(12, false)).toEqual([0, 6, 12]);
    expect(miniTicks(23, true)).toEqual([1, 12, 23]);
    expect(miniTicks(20, true)).toEqual([1, 10, 20]);
  });

  it("renders grid, labels, line, end point and the UTC dates", async () => {
    const days = [day("2026-03-01", 4, 1, 7.5), day("2026-03-02", 4, 3, null)];
    view = await mount(
      <MiniChart points={days} value={(d) => d.avg_rank} max={20} invert label="Average" unit={(v) => `#${v}`} />,
    );
    expect(view.q(".mini-chart .row-between .hint")?.textContent).toBe("Average");
    expect(view.q(".mini-chart strong")?.textContent).toBe("#7.5");
    const svg = view.q("svg")!;
    expect(svg.getAttribute("viewBox")).toBe("0 0 300 120");
    expect(svg.getAttribute("role")).toBe("img");
    expect(svg.getAttribute("aria-label")).toBe("Average");
    expect(view.all("g text.axis").map((t) => t.textContent)).toEqual(["#1", "#10", "#20"]);
    const firstGrid = view.q("g line.grid")!;
    expect([firstGrid.getAttribute("x1"), firstGrid.getAttribute("x2"), firstGrid.getAttribute("y1")]).toEqual(["30", "292", "10"]);
    expect(view.q("g text.axis")!.getAttribute("y")).toBe("13");
    expect(view.q("path.line")!.getAttribute("d")).toBe(`M30.0,${(10 + (6.5 / 19) * 88).toFixed(1)}`);
    const end = view.q("circle.end")!;
    expect([end.getAttribute("cx"), end.getAttribute("r")]).toEqual(["30", "3.5"]);
    const dates = view.all("svg > text.axis");
    // Midnight UTC stays on its day in New York.
    expect(dates.map((t) => t.textContent)).toEqual(["Mar 1", "Mar 2"]);
    expect(dates[1].getAttribute("text-anchor")).toBe("end");
  });

  it("shows a dash, an empty path and no end point when no day has a value", async () => {
    const days = [day("2026-03-01", 4, 0, null), day("2026-03-02", 4, 0, null)];
    view = await mount(
      <MiniChart points={days} value={(d) => d.avg_rank} max={20} invert label="Average" unit={(v) => `#${v}`} />,
    );
    expect(view.q("strong")?.textContent).toBe("—");
    expect(view.q("path.line")!.getAttribute("d")).toBe("");
    expect(view.q("circle.end")).toBeNull();
  });
});

describe("visibility scales", () => {
  it("uses the largest checked count (at least 1) and the largest average rounded up (at least 20)", () => {
    expect(visibilityScales([day("2026-03-01", 0, 0, null)])).toEqual({ count: 1, rank: 20 });
    expect(visibilityScales([day("2026-03-01", 12, 4, 22.4), day("2026-03-02", 9, 4, 3)])).toEqual({
      count: 12,
      rank: 23,
    });
  });
});

describe("VisibilityCard", () => {
  it("renders nothing before the first reply, then the two charts", async () => {
    const reply = deferred<VisibilityDay[]>();
    fake.respond = () => reply.promise;
    view = await mount(<VisibilityCard workspaceId={3} refreshKey="1" />);
    expect(view.container.innerHTML).toBe("");
    expect(fake.posted[0].text).toBe('{"cmd":"rank_visibility","args":{"workspaceId":3,"days":30}}');
    reply.resolve([day("2026-03-01", 12, 3, 8), day("2026-03-02", 12, 4, 7.5)]);
    await settle();
    expect(view.q(".card.visibility.top-gap h2")?.textContent).toBe("Visibility over time");
    expect(view.all(".grid2 .mini-chart")).toHaveLength(2);
    expect(view.all(".mini-chart strong").map((s) => s.textContent)).toEqual(["4 / 12", "#7.5"]);
    expect(view.all(".mini-chart .hint").map((s) => s.textContent)).toEqual([
      "Keywords in the top 10",
      "Average position (where you rank)",
    ]);
  });

  it("shows the hint for a single day, and for a failed load", async () => {
    fake.respond = () => [day("2026-03-01", 2, 1, 4)];
    view = await mount(<VisibilityCard workspaceId={3} refreshKey="1" />);
    const hint = "The trend appears once your keywords have been checked on at least two different days.";
    expect(view.q("p.hint")?.textContent).toBe(hint);
    expect(view.q("svg")).toBeNull();
    view.unmount();

    fake.respond = () => Promise.reject("Database error: gone");
    view = await mount(<VisibilityCard workspaceId={3} refreshKey="1" />);
    expect(view.q("p.hint")?.textContent).toBe(hint);
    expect(view.q(".error")).toBeNull();
  });

  it("asks for 90 and 365 days and keeps the previous charts until the reply", async () => {
    const twoDays = [day("2026-03-01", 1, 1, 2), day("2026-03-02", 1, 1, 3)];
    const late = deferred<VisibilityDay[]>();
    fake.respond = (_cmd, args) => (args.days === 365 ? late.promise : twoDays);
    view = await mount(<VisibilityCard workspaceId={3} refreshKey="1" />);
    const select = view.q<HTMLSelectElement>('select[aria-label="Chart period"]')!;
    expect([...select.options].map((o) => [o.value, o.textContent])).toEqual([
      ["30", "Last 30 days"],
      ["90", "Last 90 days"],
      ["365", "Last 12 months"],
    ]);
    await type(select, "90");
    await settle();
    await type(select, "365");
    await settle();
    expect(fake.posted.map((p) => p.args.days)).toEqual([30, 90, 365]);
    expect(view.all(".mini-chart")).toHaveLength(2);
    late.resolve([day("2026-03-02", 1, 1, 3)]);
    await settle();
    expect(view.q("p.hint")).not.toBeNull();
  });

  it("loads again when the refresh key changes and never shows an older request's late reply", async () => {
    const first = deferred<VisibilityDay[]>();
    fake.respond = (_cmd, args) =>
      args.workspaceId === 1 ? first.promise : [day("2026-03-01", 5, 5, 1), day("2026-03-02", 5, 5, 1)];
    view = await mount(<VisibilityCard workspaceId={1} refreshKey="a" />);
    await view.rerender(<VisibilityCard workspaceId={2} refreshKey="a" />);
    await settle();
    expect(view.all(".mini-chart strong").map((s) => s.textContent)).toEqual(["5 / 5", "#1"]);
    first.resolve([day("2026-03-02", 9, 0, null)]);
    await settle();
    expect(view.all(".mini-chart strong").map((s) => s.textContent)).toEqual(["5 / 5", "#1"]);
    await view.rerender(<VisibilityCard workspaceId={2} refreshKey="b" />);
    expect(fake.posted).toHaveLength(3);
  });

  it("keeps the chosen period when the refresh key changes, as after ranks-updated", async () => {
    const twoDays = [day("2026-03-01", 1, 1, 2), day("2026-03-02", 1, 1, 3)];
    fake.respond = () => twoDays;
    view = await mount(<VisibilityCard workspaceId={3} refreshKey="1" />);
    const select = () => view!.q<HTMLSelectElement>('select[aria-label="Chart period"]')!;
    await type(select(), "365");
    await settle();
    await view.rerender(<VisibilityCard workspaceId={3} refreshKey="2" />);
    await type(select(), "30");
    await view.rerender(<VisibilityCard workspaceId={3} refreshKey="3" />);
    await settle();
    expect(select().value).toBe("30");
    expect(fake.posted.map((p) => p.args.days)).toEqual([30, 365, 365, 30, 30]);
  });
});

describe("rank history series", () => {
  it("places rank 1 at the top and rank 20 at the bottom", () => {
    const s = rankSeries([point("2026-03-01T10:00:00Z", 1), point("2026-03-02T10:00:00Z", 20)], (p) => p.own_rank);
    expect(s.segments).toEqual(["M34.0,12.0L628.0,174.0"]);
  });

  it("breaks the line at a missing rank and at one beyond 20", () => {
    const points = [
      point("2026-03-01T10:00:00Z", 3),
      point("2026-03-02T10:00:00Z", null),
      point("2026-03-03T10:00:00Z", 25),
      point("2026-03-04T10:00:00Z", 4),
    ];
    const s = rankSeries(points, (p) => p.own_rank);
    expect(s.segments).toEqual([
      `M34.0,${(12 + (2 * 162) / 19).toFixed(1)}`,
      `M628.0,${(12 + (3 * 162) / 19).toFixed(1)}`,
    ]);
    expect(s.dots.map((d) => d.rank)).toEqual([3, 4]);
  });
});

describe("RankHistoryChart", () => {
  it("says so when there is no completed check", async () => {
    view = await mount(<RankHistoryChart points={[]} />);
    expect(view.container.innerHTML).toBe('<p class="muted">No completed checks yet.</p>');
  });

  it("draws one point in the middle with the first date only and no line", async () => {
    view = await mount(<RankHistoryChart points={[point("2026-03-01T15:00:00Z", 6)]} />);
    const dot = view.q("circle.dot.own")!;
    expect([dot.getAttribute("cx"), dot.getAttribute("r")]).toEqual(["331", "4"]);
    expect(view.all("svg > text.axis").map((t) => t.textContent)).toEqual(["Mar 1"]);
    expect(view.q("path.line.own")!.getAttribute("d")).toBe("M331.0,54.6");
  });

  it("draws the grid, both series with the user's over the competitor's, titles and the legend", async () => {
    const points = [
      point("2026-03-01T15:00:00Z", 7, 2),
      point("2026-03-03T23:30:00Z", 3, 5),
    ];
    view = await mount(<RankHistoryChart points={points} />);
    const svg = view.q("svg")!;
    expect(svg.getAttribute("viewBox")).toBe("0 0 640 200");
    expect(svg.getAttribute("aria-label")).toBe("Rank history, lower is better");
    expect(view.all("g text.axis").map((t) => t.textContent)).toEqual(["1", "5", "10", "15", "20"]);
    const grid20 = view.all("g line.grid")[4];
    expect([grid20.getAttribute("x1"), grid20.getAttribute("x2"), grid20.getAttribute("y1")]).toEqual(["34", "628", "174"]);
    // 23:30 UTC is still the same day in New York.
    expect(view.all("svg > text.axis").map((t) => t.textContent)).toEqual(["Mar 1", "Mar 3"]);
    const drawn = [...svg.children].map((c) => c.getAttribute("class")).filter((c) => c && c !== "axis");
    expect(drawn).toEqual(["line comp", "dot comp", "dot comp", "line own", "dot own", "dot own"]);
    expect(view.all("circle.dot.own title").map((t) => t.textContent)).toEqual([
      "Your video #7 · Mar 1",
      "Your video #3 · Mar 3",
    ]);
    expect(view.q("circle.dot.comp title")?.textContent).toBe("Competitor #2 · Mar 1");
    expect(view.q("circle.dot.comp")!.getAttribute("r")).toBe("3");
    expect(view.all(".legend > span").map((s) => s.textContent)).toEqual([
      " Your best rank",
      " Best competitor",
      "Gaps = not in the top 20",
    ]);
  });

  it("leaves the competitor out of the legend when it was never in the top 20", async () => {
    view = await mount(<RankHistoryChart points={[point("2026-03-01T15:00:00Z", 7, null), point("2026-03-02T15:00:00Z", 8, 30)]} />);
    expect(view.all(".legend > span").map((s) => s.textContent)).toEqual([" Your best rank", "Gaps = not in the top 20"]);
    expect(view.q("path.line.comp")).toBeNull();
  });
});
