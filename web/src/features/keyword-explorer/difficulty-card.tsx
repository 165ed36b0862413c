// How hard a keyword is to rank for: the score with its label and meter, and
// the facts about the top results that it was computed from.

import type { Difficulty } from "../../types/records";
import { ABSENT, formatCompact } from "../../utils/formats";

// From this many old videos in the top results, the card says so.
const MANY_OLD = 5;

export function DifficultyCard({ difficulty: d }: { difficulty: Difficulty }) {
  const level = d.label.toLowerCase();
  const outOf = (count: number) => `${count} / ${d.sample_size}`;
  return (
    <div className="card">
      <h2>Difficulty</h2>
      <div className="score-row">
        <span className={`score ${level}`}>{d.score}</span>
        <div>
          <strong>{d.label}</strong>
          <div className="hint">out of 100, based on the top {d.sample_size} videos</div>
        </div>
      </div>
      <div className="meter">
        <span className={level} style={{ width: `${d.score}%` }} />
      </div>
      <ul className="facts">
        <li>
          <span>Median views</span>
          <strong>{d.median_views === null ? ABSENT : formatCompact(d.median_views)}</strong>
        </li>
        <li>
          <span>Titles containing the keyword</span>
          <strong>{outOf(d.titles_matching)}</strong>
        </li>
        <li>
          <span>Different channels</span>
          <strong>{outOf(d.unique_channels)}</strong>
        </li>
        <li>
          <span>Older than 2 years</span>
          <strong>{outOf(d.older_than_2y)}</strong>
        </li>
        <li>
          <span>Shorts</span>
          <strong>{outOf(d.shorts)}</strong>
        </li>
      </ul>
      <p className="hint">
        Score = views of the top 10 (55%) + how many titles target the exact keyword (30%) + how
        few channels dominate (15%).
        {d.older_than_2y >= MANY_OLD &&
          " Many top videos are old: fresh, better-targeted content may break in."}
      </p>
    </div>
  );
}
