import { afterEach, describe, expect, it, vi } from "vitest";
import { click, mount, type Mounted } from "../../test/dom";
import type { RelatedQuery, TrendPoint } from "../../types/records";
import {
  googleTrendsUrl,
  RelatedQueryList,
  TrendChangeFigure,
  TrendChart,
  trendAreaPath,
  trendChange,
  trendLinePath,
  trendX,
  trendY,
} from "./trend";

let view: Mounted | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

const points = (...values: number[]): TrendPoint[] =>
  values.map((value, i) => ({ date: `2025-${String((i % 12) + 1).padStart(2, "0")}-01`, value }));

describe("TrendChart geometry", () => {
  it("puts the first point at the left edge, the last at the right, and 100 at the top, 0 at the bottom", () => {
    expect(trendX(0, 31)).toBe(28);
    expect(trendX(30, 31)).toBe(512);
    expect(trendX(1, 31)).toBeCloseTo(44.133);
    expect(trendY(100)).toBe(8);
    expect(trendY(50)).toBe(63);
    expect(trendY(0)).toBe(118);
  });

  it("writes the line and the area with one decimal and the bottom as a whole number", () => {
    expect(trendLinePath(points(50, 100))).toBe("M28.0,63.0L512.0,8.0");
    expect(trendAreaPath(points(50, 100))).toBe("M28.0,63.0L512.0,8.0L512.0,118L28.0,118Z");
    const many = points(50, 60, ...Array<number>(29).fill(0));
    expect(trendLinePath(many).startsWith("M28.0,63.0L44.1,52.0")).toBe(true);
  });

  it("spaces points by their order, not their dates, so a missing week leaves no gap", () => {
    const uneven: TrendPoint[] = [
      { date: "2025-01-05", value: 10 },
      { date: "2025-01-12", value: 20 },
      { date: "2025-03-30", value: 30 },
    ];
    expect(trendLinePath(uneven)).toBe("M28.0,107.0L270.0,96.0L512.0,85.0");
  });

  it("shows a line instead of a chart with fewer than two points", async () => {
    view = await mount(<TrendChart points={points(40)} />);
    expect(view.q("svg")).toBeNull();
    expect(view.container.innerHTML).toBe(
      '<p class="muted">Not enough YouTube search data for this keyword.</p>',
    );
  });

  it("draws guides at 0, 50 and 100, the area, the line, UTC date labels and one hover target per point", async () => {
    // The test zone lies west of UTC: a local reading of 2025-02-01 would be January.
    const data: TrendPoint[] = [
      { date: "2025-02-01", value: 0 },
      { date: "2025-06-01", value: 100 },
      { date: "2026-01-01", value: 50 },
    ];
    view = await mount(<TrendChart points={data} />);
    const svg = view.q("svg")!;
    expect(svg.getAttribute("class")).toBe("trend");
    expect(svg.getAttribute("viewBox")).toBe("0 0 520 140");
    expect(svg.getAttribute("role")).toBe("img");
    expect(svg.getAttribute("aria-label")).toBe(
      "YouTube search interest over the past 12 months, 0 to 100",
    );
    expect([...svg.children].map((c) => `${c.tagName}.${c.getAttribute("class") ?? ""}`)).toEqual([
      "g.", "g.", "g.", "path.area", "path.line", "text.axis", "text.axis", "rect.hit", "rect.hit", "rect.hit",
    ]);
    const guides = view.all("g").map((g) => {
      const line = g.querySelector("line")!;
      const text = g.querySelector("text")!;
      return [
        line.getAttribute("x1"), line.getAttribute("x2"), line.getAttribute("y1"),
        text.getAttribute("x"), text.getAttribute("y"), text.getAttribute("text-anchor"), text.textContent,
      ];
    });
    expect(guides).toEqual([
      ["28", "512", "118", "22", "122", "end", "0"],
      ["28", "512", "63", "22", "67", "end", "50"],
      ["28", "512", "8", "22", "12", "end", "100"],
    ]);
    const dates = view.all("svg > text").map((t) => [
      t.getAttribute("x"), t.getAttribute("y"), t.getAttribute("text-anchor"), t.textContent,
    ]);
    expect(dates).toEqual([
      ["28", "136", null, "Feb 25"],
      ["512", "136", "end", "Jan 26"],
    ]);
    const hits = view.all("rect.hit").map((r) => [
      r.getAttribute("x"), r.getAttribute("y"), r.getAttribute("width"), r.getAttribute("height"),
      r.querySelector("title")!.textContent,
    ]);
    expect(hits).toEqual([
      ["24", "8", "8", "110", "2/1/2025: 0"],
      ["266", "8", "8", "110", "6/1/2025: 100"],
      ["508", "8", "8", "110", "1/1/2026: 50"],
    ]);
  });
});

describe("trendChange", () => {
  it("compares the last quarter of the points with the quarter before and ignores the rest", () => {
    // 52 points: 0..25 unused (huge values), 26..38 at 40, 39..51 at 50.
    const data = points(...Array<number>(26).fill(999), ...Array<number>(13).fill(40), ...Array<number>(13).fill(50));
    expect(trendChange(data)).toBe(25);
  });

  it.each([
    ["fewer than 8 points", [10, 10, 10, 10, 10, 10, 20], null],
    ["a fall", [50, 50, 40, 40], -20],
    ["equal means", [30, 30, 30, 30], 0],
    ["nothing before and nothing now", [0, 0, 0, 0], 0],
    ["a rise from nothing", [0, 0, 5, 5], null],
    ["a half rounds up (-12.5 gives -12)", [40, 40, 35, 35], -12],
  ] as const)("%s", (_case, values, expected) => {
    // k = 2 for 8 points: pad in front with points that must not count.
    const data = values.length === 7 ? points(...values) : points(999, 999, 999, 999, ...values);
    expect(trendChange(data)).toBe(expected);
  });

  // Thirteen weekly points whose values add up to `total`.
  const quarter = (total: number) =>
    Array.from({ length: 13 }, (_, i) => Math.floor(total / 13) + (i < total % 13 ? 1 : 0));

  it.each([
    [16, 18, 13],
    [16, 14, -12],
    [400, 402, 1],
    [8, 9, 13],
    [8, 7, -12],
    [8, 1, -87],
    [40, 41, 3],
  ])("rounds an exact half up: quarters adding up to %d, then %d, give %d", (earlier, recent, expected) => {
    const data = points(...Array<number>(26).fill(999), ...quarter(earlier), ...quarter(recent));
    expect(trendChange(data)).toBe(expected);
  });
});

describe("TrendChangeFigure", () => {
  it.each([
    [25, "up", "+25%"],
    [-20, "down", "-20%"],
    [0, null, "0%"],
  ] as const)("writes %s", async (change, cls, text) => {
    view = await mount(<TrendChangeFigure change={change} />);
    const span = view.q("span")!;
    expect(span.getAttribute("class")).toBe(cls);
    expect(span.textContent).toBe(text);
    view.unmount();
    view = null;
  });
});

describe("RelatedQueryList", () => {
  const queries = (n: number): RelatedQuery[] =>
    Array.from({ length: n }, (_, i) => ({ query: `query ${i}`, value: 100 - i }));

  it("shows the first 10 entries with plain values and hands a pick back", async () => {
    const pick = vi.fn();
    view = await mount(<RelatedQueryList title="Top" queries={queries(14)} rising={false} onPick={pick} />);
    expect(view.q("h3")?.textContent).toBe("Top");
    const items = view.all("ul.queries li");
    expect(items).toHaveLength(10);
    expect(items[0].querySelector(".hint")?.textContent).toBe("100");
    const first = items[0].querySelector<HTMLButtonElement>("button.link")!;
    expect(first.title).toBe("Explore this keyword");
    await click(first);
    expect(pick).toHaveBeenCalledWith("query 0");
  });

  it("writes rising values as growth, from 5000 as Breakout", async () => {
    const rising = [
      { query: "a", value: 5000 },
      { query: "b", value: 4999 },
    ];
    view = await mount(<RelatedQueryList title="Rising" queries={rising} rising onPick={() => {}} />);
    expect(view.all("ul.queries .hint").map((e) => e.textContent)).toEqual(["Breakout", "+4999%"]);
  });

  it("shows None for an empty list", async () => {
    view = await mount(<RelatedQueryList title="Top" queries={[]} rising={false} onPick={() => {}} />);
    expect(view.q("ul")).toBeNull();
    expect(view.q("p.hint")?.textContent).toBe("None");
  });
});

describe("googleTrendsUrl", () => {
  it.each([
    [
      "dog grooming",
      2704,
      "https://trends.google.com/trends/explore?gprop=youtube&date=today%2012-m&geo=VN&q=dog%20grooming",
    ],
    [
      "r&b / soul?",
      2250,
      "https://trends.google.com/trends/explore?gprop=youtube&date=today%2012-m&geo=&q=r%26b%20%2F%20soul%3F",
    ],
  ] as const)("%s in %s", (keyword, code, url) => {
    expect(googleTrendsUrl(keyword, code)).toBe(url);
  });
});
