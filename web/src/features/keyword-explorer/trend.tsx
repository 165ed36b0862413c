// A keyword's search interest as the explorer shows it: the chart of the past
// twelve months, the change of the last three months against the three
// before, the related searches and the same search on Google Trends.

import type { RelatedQuery, TrendPoint } from "../../types/records";
import { formatDate, formatMonthYear } from "../../utils/formats";
import { roundedQuotient } from "../../utils/rounding";

// The chart's view box and plot, in user units.
export const trendBox = {
  width: 520,
  height: 140,
  left: 28,
  right: 8,
  top: 8,
  bottom: 22,
  plotWidth: 484,
  plotHeight: 110,
} as const;

const plotRight = trendBox.width - trendBox.right;
const plotBottom = trendBox.height - trendBox.bottom;
const GUIDES = [0, 50, 100] as const;
const DATE_Y = 136;
const HIT_WIDTH = 8;

const fixed = (n: number) => n.toFixed(1);

/** Horizontal position of point `i` of `n`: the first at the left edge, the last at the right. */
export function trendX(i: number, n: number): number {
  return trendBox.left + (i * trendBox.plotWidth) / (n - 1);
}

/** Vertical position of an interest value: 100 at the top, 0 at the bottom. */
export function trendY(value: number): number {
  return trendBox.top + ((100 - value) * trendBox.plotHeight) / 100;
}

/** The line through every point, in order (at least two points). */
export function trendLinePath(points: TrendPoint[]): string {
  const n = points.length;
  return points
    .map((p, i) => `${i === 0 ? "M" : "L"}${fixed(trendX(i, n))},${fixed(trendY(p.value))}`)
    .join("");
}

/** The line closed along the bottom of the plot. */
export function trendAreaPath(points: TrendPoint[]): string {
  const first = fixed(trendX(0, points.length));
  const last = fixed(trendX(points.length - 1, points.length));
  return `${trendLinePath(points)}L${last},${plotBottom}L${first},${plotBottom}Z`;
}

export function TrendChart({ points }: { points: TrendPoint[] }) {
  const n = points.length;
  if (n < 2) return <p className="muted">Not enough YouTube search data for this keyword.</p>;
  return (
    <svg
      className="trend"
      viewBox={`0 0 ${trendBox.width} ${trendBox.height}`}
      role="img"
      aria-label="YouTube search interest over the past 12 months, 0 to 100"
    >
      {GUIDES.map((v) => (
        <g key={v}>
          <line className="grid" x1={trendBox.left} x2={plotRight} y1={trendY(v)} y2={trendY(v)} />
          <text className="axis" x={22} y={trendY(v) + 4} textAnchor="end">
            {v}
          </text>
        </g>
      ))}
      <path className="area" d={trendAreaPath(points)} />
      <path className="line" d={trendLinePath(points)} />
      <text className="axis" x={trendBox.left} y={DATE_Y}>
        {formatMonthYear(points[0].date)}
      </text>
      <text className="axis" x={plotRight} y={DATE_Y} textAnchor="end">
        {formatMonthYear(points[n - 1].date)}
      </text>
      {points.map((p, i) => (
        <rect
          key={i}
          className="hit"
          x={trendX(i, n) - HIT_WIDTH / 2}
          y={trendBox.top}
          width={HIT_WIDTH}
          height={trendBox.plotHeight}
        >
          <title>{`${formatDate(p.date)}: ${p.value}`}</title>
        </rect>
      ))}
    </svg>
  );
}

const sum = (points: TrendPoint[]) => points.reduce((total, p) => total + p.value, 0);

/**
 * The change in percent of the mean of the last quarter of the points against
 * the quarter before it, a half rounding up; null with fewer than 8 points, or
 * when interest rose from nothing.
 */
export function trendChange(points: TrendPoint[]): number | null {
  const k = Math.floor(points.length / 4);
  if (k < 2) return null;
  // Both quarters hold k points, so the means compare as the sums do, and the
  // whole-number sums keep an exact half exact.
  const recent = sum(points.slice(points.length - k));
  const earlier = sum(points.slice(points.length - 2 * k, points.length - k));
  if (earlier === 0) return recent > 0 ? null : 0;
  return roundedQuotient((recent - earlier) * 100, earlier);
}

/** A change as "+25%" (class `up`), "-20%" (class `down`) or "0%". */
export function TrendChangeFigure({ change }: { change: number }) {
  if (change > 0) return <span className="up">+{change}%</span>;
  if (change < 0) return <span className="down">{change}%</span>;
  return <span>0%</span>;
}

const RELATED_SHOWN = 10;
const BREAKOUT = 5000;

export interface RelatedQueryListProps {
  title: string;
  queries: RelatedQuery[];
  /** Rising searches show their growth ("+250%", "Breakout"), top ones their plain value. */
  rising: boolean;
  onPick: (query: string) => void;
}

export function RelatedQueryList({ title, queries, rising, onPick }: RelatedQueryListProps) {
  return (
    <div>
      <h3>{title}</h3>
      {queries.length === 0 ? (
        <p className="hint">None</p>
      ) : (
        <ul className="queries">
          {queries.slice(0, RELATED_SHOWN).map((q, i) => (
            <li key={i}>
              <button
                type="button"
                className="link"
                title="Explore this keyword"
                onClick={() => onPick(q.query)}
              >
                {q.query}
              </button>
              <span className="hint">
                {!rising ? String(q.value) : q.value >= BREAKOUT ? "Breakout" : `+${q.value}%`}
              </span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

// Google Trends' region of each market; any other market has none.
const trendsRegions: Readonly<Record<number, string>> = {
  2840: "US",
  2704: "VN",
  2826: "GB",
  2356: "IN",
  2036: "AU",
  2124: "CA",
};

/** The same search, over the past twelve months on YouTube, on the Google Trends site. */
export function googleTrendsUrl(keyword: string, locationCode: number): string {
  const geo = trendsRegions[locationCode] ?? "";
  return (
    "https://trends.google.com/trends/explore?gprop=youtube&date=today%2012-m" +
    `&geo=${geo}&q=${encodeURIComponent(keyword)}`
  );
}
