// The rank and change cells of a keyword row, and the detail that opens
// below the row: its rank history and the ranked results of its latest check.

import { useEffect, useState } from "react";
import { api } from "../../lib/api";
import type { KeywordDetail, KeywordOverview } from "../../types/records";
import { ABSENT, formatFull, formatRank } from "../../utils/formats";
import { RankHistoryChart } from "./rank-charts";

export function RankCell({ row }: { row: KeywordOverview }) {
  if (row.pending && row.last_checked_at === null) return <span className="muted">Checking…</span>;
  if (row.last_checked_at !== null && row.own_rank === null) {
    return <span className="muted">Not in top 20</span>;
  }
  if (row.last_checked_at !== null && row.own_rank !== null) {
    return <strong title={row.own_title ?? undefined}>{formatRank(row.own_rank)}</strong>;
  }
  return <span className="muted">{ABSENT}</span>;
}

export function RankChangeCell({ row }: { row: KeywordOverview }) {
  const own = row.own_rank;
  const previous = row.prev_own_rank;
  if (!row.has_prev) return <span className="muted">{ABSENT}</span>;
  if (own !== null && previous === null) return <span className="up">New</span>;
  if (own === null && previous !== null) return <span className="down">Dropped out</span>;
  if (own === null || previous === null) return <span className="muted">{ABSENT}</span>;
  const gain = previous - own;
  if (gain > 0) return <span className="up">▲ {gain}</span>;
  if (gain < 0) return <span className="down">▼ {-gain}</span>;
  return <span className="muted">no change</span>;
}

export function KeywordDetailPanel({ keywordId }: { keywordId: number }) {
  const [detail, setDetail] = useState<KeywordDetail | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    setDetail(null);
    setError(null);
    api.keywordDetail(keywordId).then(
      (reply) => live && setDetail(reply),
      (failure) => live && setError(String(failure)),
    );
    return () => {
      live = false;
    };
  }, [keywordId]);

  if (error !== null) return <p className="error">{error}</p>;
  if (detail === null) return <p className="muted">Loading…</p>;
  return (
    <div className="detail">
      <RankHistoryChart points={detail.history} />
      {detail.latest.length > 0 && (
        <>
          <h2 className="top-gap">Latest top {detail.latest.length}</h2>
          <ol className="serp">
            {detail.latest.map((r) => (
              <li
                key={`${r.rank}-${r.video_id}`}
                className={r.is_own ? "own" : r.is_competitor ? "comp" : undefined}
              >
                <span className="rank">{formatRank(r.rank)}</span>
                <span className="grow">
                  <span className="title">{r.title}</span>
                  <span className="hint">
                    {" · "}
                    {r.channel_name ?? "Unknown channel"}
                    {r.views_count !== null && ` · ${formatFull(r.views_count)} views`}
                  </span>
                </span>
                {r.is_own && <span className="tag own">Yours</span>}
                {r.is_competitor && <span className="tag comp">Competitor</span>}
              </li>
            ))}
          </ol>
        </>
      )}
    </div>
  );
}
