// Five figures about the latest completed checks of a workspace, and the
// biggest gains and drops against an earlier check.

import type { Movement, RankSummary } from "../../types/records";
import { ABSENT, formatRank, plural } from "../../utils/formats";
import { roundedQuotient } from "../../utils/rounding";

const position = (rank: number | null) => (rank === null ? "not ranking" : formatRank(rank));

/** A share of the checked keywords, rounded to a whole percent, halves up. */
export function share(value: number, checked: number): string {
  return `${roundedQuotient(value * 100, checked)}%`;
}

function MoverList({ movements, direction }: { movements: Movement[]; direction: "up" | "down" }) {
  if (movements.length === 0) return <p className="hint">None</p>;
  return (
    <ul className="plain mover-list">
      {movements.map((m) => (
        <li key={m.keyword_id}>
          <span className="grow clamp">{m.keyword}</span>
          <span>
            {position(m.before)}
            {" → "}
            <span className={`delta ${direction}`}>{position(m.after)}</span>
          </span>
        </li>
      ))}
    </ul>
  );
}

export function RankSummaryCard({ s }: { s: RankSummary }) {
  if (s.checked === 0) return null;
  const days = s.compared_days;
  const heading =
    days !== null && days > 0 ? `Changes over the last ${days} ${plural(days, "day")}` : "Changes";
  return (
    <div className="summary-panel top-gap">
      <div className="summary-stats">
        <div className="stat">
          <span className="muted">Ranking</span>
          <strong>
            {s.ranking}
            <small> / {s.checked}</small>
          </strong>
          <span className="hint">keywords with your video in the results</span>
        </div>
        <div className="stat">
          <span className="muted">Top 3</span>
          <strong>{s.top3}</strong>
          <span className="hint">{share(s.top3, s.checked)} of checked keywords</span>
        </div>
        <div className="stat">
          <span className="muted">Top 10</span>
          <strong>{s.top10}</strong>
          <span className="hint">{share(s.top10, s.checked)} of checked keywords</span>
        </div>
        <div className="stat">
          <span className="muted">Competitor ahead</span>
          <strong>{s.competitor_ahead}</strong>
          <span className="hint">keywords where a competitor outranks you</span>
        </div>
        <div className="stat">
          <span className="muted">Average position</span>
          <strong>{s.avg_rank === null ? ABSENT : `#${s.avg_rank}`}</strong>
          <span className="hint">where you rank</span>
        </div>
      </div>
      <div className="card movers">
        <div className="row-between">
          <h2>{heading}</h2>
          {days !== null && (
            <span className="hint">
              <span className="delta up">▲ {s.improved} up</span>{" "}
              <span className="delta down">▼ {s.declined} down</span>
            </span>
          )}
        </div>
        {days === null ? (
          <p className="hint">Changes appear once keywords have been checked on more than one day.</p>
        ) : s.winners.length === 0 && s.losers.length === 0 ? (
          <p className="hint">No changes in your positions.</p>
        ) : (
          <div className="grid2">
            <div>
              <h3 className="hint">Biggest gains</h3>
              <MoverList movements={s.winners} direction="up" />
            </div>
            <div>
              <h3 className="hint">Biggest drops</h3>
              <MoverList movements={s.losers} direction="down" />
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
