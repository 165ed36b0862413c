// The rank charts: the visibility card with its two small charts over days,
// and one keyword's rank history. Inline SVG in fixed view boxes; the look
// comes from the stylesheet's chart classes.

import { useEffect, useRef, useState } from "react";
import { api } from "../../lib/api";
import type { HistoryPoint, VisibilityDay } from "../../types/records";
import { ABSENT, formatDay, formatShortDate } from "../../utils/formats";

const fixed = (n: number) => n.toFixed(1);

// ---------------------------------------------------------------------------
// Small chart over days

export const mini = {
  width: 300,
  height: 120,
  left: 30,
  right: 8,
  top: 10,
  bottom: 22,
  plotWidth: 262,
  plotHeight: 88,
} as const;

/** Horizontal position of the point at index `i` of `n`. */
export function miniX(i: number, n: number): number {
  if (n <= 1) return mini.left + mini.plotWidth / 2;
  return mini.left + (i * mini.plotWidth) / (n - 1);
}

/** Vertical position of a value; on an inverted (rank) scale 1 is at the top. */
export function miniY(value: number, max: number, invert: boolean): number {
  const base = invert ? 1 : 0;
  const f = (value - base) / Math.max(max - base, 1);
  return invert ? mini.top + f * mini.plotHeight : mini.top + mini.plotHeight - f * mini.plotHeight;
}

/** The tick values: bottom, half and top of the range, each once. */
export function miniTicks(max: number, invert: boolean): number[] {
  const ticks = [invert ? 1 : 0, Math.round(max / 2), max];
  return ticks.filter((t, i) => ticks.indexOf(t) === i);
}

/** One path through every point that has a value; points without one are bridged. */
export function miniPath(values: (number | null)[], max: number, invert: boolean): string {
  let d = "";
  values.forEach((v, i) => {
    if (v === null) return;
    d += `${d === "" ? "M" : "L"}${fixed(miniX(i, values.length))},${fixed(miniY(v, max, invert))}`;
  });
  return d;
}

export interface MiniChartProps {
  points: VisibilityDay[];
  value: (point: VisibilityDay) => number | null;
  max: number;
  invert: boolean;
  label: string;
  unit: (value: number) => string;
}

export function MiniChart({ points, value, max, invert, label, unit }: MiniChartProps) {
  const values = points.map(value);
  const n = points.length;
  let last = -1;
  values.forEach((v, i) => {
    if (v !== null) last = i;
  });
  const lastValue = last >= 0 ? values[last] : null;
  const right = mini.width - mini.right;
  return (
    <div className="mini-chart">
      <div className="row-between">
        <span className="hint">{label}</span>
        <strong>{lastValue !== null ? unit(lastValue) : ABSENT}</strong>
      </div>
      <svg viewBox={`0 0 ${mini.width} ${mini.height}`} role="img" aria-label={label}>
        {miniTicks(max, invert).map((t) => {
          const y = miniY(t, max, invert);
          return (
            <g key={t}>
              <line className="grid" x1={mini.left} x2={right} y1={y} y2={y} />
              <text className="axis" x={mini.left - 6} y={y + 3} textAnchor="end">
                {invert ? `#${t}` : t}
              </text>
            </g>
          );
        })}
        <path className="line" d={miniPath(values, max, invert)} />
        {lastValue !== null && (
          <circle className="end" r={3.5} cx={miniX(last, n)} cy={miniY(lastValue, max, invert)} />
        )}
        {n > 0 && (
          <>
            <text className="axis" x={mini.left} y={114}>
              {formatDay(points[0].date)}
            </text>
            <text className="axis" x={right} y={114} textAnchor="end">
              {formatDay(points[n - 1].date)}
            </text>
          </>
        )}
      </svg>
    </div>
  );
}

// ---------------------------------------------------------------------------
// Visibility card

export interface VisibilityCardProps {
  workspaceId: number;
  /** Any value; a change loads the days again. */
  refreshKey: string;
}

/** The tops of the two scales: keywords checked (at least 1), average position (at least 20). */
export function visibilityScales(days: VisibilityDay[]): { count: number; rank: number } {
  const count = Math.max(1, ...days.map((d) => d.checked));
  const rank = Math.max(20, ...days.map((d) => Math.ceil(d.avg_rank ?? 0)));
  return { count, rank };
}

export function VisibilityCard({ workspaceId, refreshKey }: VisibilityCardProps) {
  const [period, setPeriod] = useState(30);
  const [days, setDays] = useState<VisibilityDay[] | null>(null);
  // Only the newest request's reply is shown, so a slow reply for another
  // workspace or period never replaces a newer one.
  const latest = useRef(0);

  useEffect(() => {
    const request = ++latest.current;
    api.rankVisibility(workspaceId, period).then(
      (reply) => request === latest.current && setDays(reply),
      () => request === latest.current && setDays([]),
    );
  }, [workspaceId, period, refreshKey]);

  useEffect(
    () => () => {
      latest.current = -1;
    },
    [],
  );

  if (days === null) return null;
  const scales = visibilityScales(days);
  const lastChecked = days.length > 0 ? days[days.length - 1].checked : 0;

  return (
    <div className="card visibility top-gap">
      <div className="row-between">
        <h2>Visibility over time</h2>
        <select
          aria-label="Chart period"
          value={period}
          onChange={(e) => setPeriod(Number(e.target.value))}
        >
          <option value={30}>Last 30 days</option>
          <option value={90}>Last 90 days</option>
          <option value={365}>Last 12 months</option>
        </select>
      </div>
      {days.length < 2 ? (
        <p className="hint">
          The trend appears once your keywords have been checked on at least two different days.
        </p>
      ) : (
        <div className="grid2">
          <MiniChart
            points={days}
            value={(d) => d.top10}
            max={scales.count}
            invert={false}
            label="Keywords in the top 10"
            unit={(v) => `${v} / ${lastChecked}`}
          />
          <MiniChart
            points={days}
            value={(d) => d.avg_rank}
            max={scales.rank}
            invert
            label="Average position (where you rank)"
            unit={(v) => `#${v}`}
          />
        </div>
      )}
    </div>
  );
}

// ---------------------------------------------------------------------------
// One keyword's rank history

export const history = {
  width: 640,
  height: 200,
  left: 34,
  right: 12,
  top: 12,
  bottom: 26,
  plotWidth: 594,
  plotHeight: 162,
} as const;

const WORST_RANK = 20;
const GRID_RANKS = [1, 5, 10, 15, 20];

export function historyX(i: number, n: number): number {
  if (n <= 1) return history.left + history.plotWidth / 2;
  return history.left + (i * history.plotWidth) / (n - 1);
}

/** Rank 1 at the top (12), rank 20 at the bottom (174). */
export function historyY(rank: number): number {
  return history.top + ((rank - 1) * history.plotHeight) / (WORST_RANK - 1);
}

export interface RankDot {
  x: number;
  y: number;
  rank: number;
  checkedAt: string;
}

export interface RankSeries {
  /** One path text per unbroken run of points in the top 20. */
  segments: string[];
  dots: RankDot[];
}

/** A series with gaps where the rank is missing or beyond 20. */
export function rankSeries(
  points: HistoryPoint[],
  rankOf: (p: HistoryPoint) => number | null,
): RankSeries {
  const segments: string[] = [];
  const dots: RankDot[] = [];
  let current = "";
  points.forEach((p, i) => {
    const rank = rankOf(p);
    if (rank === null || rank > WORST_RANK) {
      if (current !== "") segments.push(current);
      current = "";
      return;
    }
    const x = historyX(i, points.length);
    const y = historyY(rank);
    current += `${current === "" ? "M" : "L"}${fixed(x)},${fixed(y)}`;
    dots.push({ x, y, rank, checkedAt: p.checked_at });
  });
  if (current !== "") segments.push(current);
  return { segments, dots };
}

export function RankHistoryChart({ points }: { points: HistoryPoint[] }) {
  if (points.length === 0) return <p className="muted">No completed checks yet.</p>;
  const own = rankSeries(points, (p) => p.own_rank);
  const comp = rankSeries(points, (p) => p.competitor_rank);
  const right = history.width - history.right;
  const bottomLabel = history.height - 6;
  return (
    <div className="chart">
      <svg
        viewBox={`0 0 ${history.width} ${history.height}`}
        role="img"
        aria-label="Rank history, lower is better"
      >
        {GRID_RANKS.map((r) => (
          <g key={r}>
            <line className="grid" x1={history.left} x2={right} y1={historyY(r)} y2={historyY(r)} />
            <text className="axis" x={history.left - 8} y={historyY(r) + 4} textAnchor="end">
              {r}
            </text>
          </g>
        ))}
        <text className="axis" x={history.left} y={bottomLabel}>
          {formatShortDate(points[0].checked_at)}
        </text>
        {points.length >= 2 && (
          <text className="axis" x={right} y={bottomLabel} textAnchor="end">
            {formatShortDate(points[points.length - 1].checked_at)}
          </text>
        )}
        {comp.segments.map((d, i) => (
          <path key={`cl${i}`} className="line comp" d={d} />
        ))}
        {comp.dots.map((dot, i) => (
          <circle key={`cd${i}`} className="dot comp" r={3} cx={dot.x} cy={dot.y}>
            <title>{`Competitor #${dot.rank} · ${formatShortDate(dot.checkedAt)}`}</title>
          </circle>
        ))}
        {own.segments.map((d, i) => (
          <path key={`ol${i}`} className="line own" d={d} />
        ))}
        {own.dots.map((dot, i) => (
          <circle key={`od${i}`} className="dot own" r={4} cx={dot.x} cy={dot.y}>
            <title>{`Your video #${dot.rank} · ${formatShortDate(dot.checkedAt)}`}</title>
          </circle>
        ))}
      </svg>
      <div className="legend">
        <span>
          <i className="swatch own" /> Your best rank
        </span>
        {comp.dots.length > 0 && (
          <span>
            <i className="swatch comp" /> Best competitor
          </span>
        )}
        <span className="muted">Gaps = not in the top 20</span>
      </div>
    </div>
  );
}
