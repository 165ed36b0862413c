// One keyword sized up before making a video for it: its difficulty, the
// search interest over the past year, related searches and the videos that
// rank for it now. Explorations are saved natively and reopen for free from
// the recent list.

import { useEffect, useState, type FormEvent } from "react";
import { useSavedRuns } from "../../lib/use-saved-runs";
import {
  CountryChoice,
  NO_WORKSPACE_FOR_TRACKING,
  trackingWorkspace,
  useWorkspaceChoice,
  WorkspaceChoice,
} from "../../components/market-choices";
import { api } from "../../lib/api";
import type {
  Exploration,
  ExplorationSummary,
  YoutubeResult,
} from "../../types/records";
import {
  ABSENT,
  costSuffix,
  difficultyClass,
  formatAge,
  formatAgo,
  formatCompact,
  formatMoney,
} from "../../utils/formats";
import { countries, countryLabel, endpointKeys } from "../../utils/lists";
import { resultWatchUrl } from "../../utils/youtube";
import { DifficultyCard } from "./difficulty-card";
import {
  googleTrendsUrl,
  RelatedQueryList,
  TrendChangeFigure,
  TrendChart,
  trendChange,
} from "./trend";

export interface ExplorerPrefill {
  keyword: string;
  locationCode: number;
  /** When the hand-over happened (ms since 1970); each hand-over is a new object. */
  n: number;
}

export interface KeywordExplorerPageProps {
  /** A keyword and market handed over by another page, or null. */
  initial: ExplorerPrefill | null;
}

export function KeywordExplorerPage({ initial }: KeywordExplorerPageProps) {
  const [keyword, setKeyword] = useState("");
  const [countryIndex, setCountryIndex] = useState(0);
  const [includeTrend, setIncludeTrend] = useState(true);
  const [estimate, setEstimate] = useState<number | null>(null);
  const [current, setCurrent] = useState<Exploration | null>(null);
  const [notice, setNotice] = useState<string | null>(null);

  // Replies that arrive after the page was left are dropped.
  const {
    mounted: alive,
    recent,
    busy,
    error,
    setError,
    run: runRequest,
    reopen: reopenSaved,
  } = useSavedRuns<ExplorationSummary, Exploration>(api.recentExplorations, setCurrent, () =>
    setNotice(null),
  );
  const { workspaces, workspaceId, setWorkspaceId } = useWorkspaceChoice();


  // The cost of one exploration: the search, plus the trend while it is asked for.
  useEffect(() => {
    const search = api.estimateCost(endpointKeys.youtubeOrganicLive, 1);
    const trend = includeTrend
      ? api.estimateCost(endpointKeys.googleTrendsExploreLive, 1)
      : Promise.resolve(null);
    Promise.all([search, trend]).then(
      ([s, t]) => alive.current && setEstimate(s.total_usd + (t?.total_usd ?? 0)),
      () => undefined,
    );
  }, [includeTrend, current]);

  // A keyword handed over by another page fills the form; nothing runs.
  useEffect(() => {
    if (initial === null) return;
    setKeyword(initial.keyword);
    const index = countries.findIndex((c) => c.code === initial.locationCode);
    if (index >= 0) setCountryIndex(index);
    setCurrent(null);
  }, [initial]);

  function run(text: string) {
    const country = countries[countryIndex];
    setKeyword(text);
    return runRequest(() =>
      api.exploreKeyword(text, country.code, country.lang, includeTrend, workspaceId),
    );
  }

  function explore(e: FormEvent) {
    e.preventDefault();
    void run(keyword);
  }

  function reopen(id: number) {
    void reopenSaved(() => api.getExploration(id));
  }

  async function track(exploration: Exploration) {
    const target = trackingWorkspace(workspaces, workspaceId);
    if (target === null) {
      setError(NO_WORKSPACE_FOR_TRACKING);
      return;
    }
    try {
      const added = await api.addKeywords(
        target.id,
        [exploration.keyword],
        exploration.location_code,
        exploration.language_code,
      );
      if (!alive.current) return;
      setNotice(
        added > 0
          ? `Added to the rank tracker in "${target.name}".`
          : `Already tracked in "${target.name}".`,
      );
    } catch (failure) {
      if (alive.current) setError(String(failure));
    }
  }

  return (
    <div className="explorer">
      <section>
        <h1>Keyword explorer</h1>
        <p className="muted">
          How hard a keyword is to rank for on YouTube, how interest is trending, and related
          searches.
        </p>
        <form className="toolbar" onSubmit={explore}>
          <input
            type="text"
            className="grow"
            required
            value={keyword}
            placeholder="e.g. dog grooming at home"
            onChange={(e) => setKeyword(e.target.value)}
          />
          <CountryChoice value={countryIndex} onChange={setCountryIndex} />
          <WorkspaceChoice workspaces={workspaces} value={workspaceId} onChange={setWorkspaceId} />
          <button type="submit" disabled={busy}>
            {busy ? "Exploring…" : `Explore${costSuffix(estimate)}`}
          </button>
        </form>
        <label className="inline">
          <input
            type="checkbox"
            checked={includeTrend}
            onChange={(e) => setIncludeTrend(e.target.checked)}
          />
          Include YouTube search trend and related searches (Google Trends)
        </label>

        {error !== null && <p className="error">{error}</p>}
        {notice !== null && <p className="notice">{notice}</p>}

        {current !== null && (
          <ExplorationView
            exploration={current}
            onTrack={() => void track(current)}
            onPick={(query) => void run(query)}
          />
        )}
      </section>

      <aside className="recent">
        <h3>Recent</h3>
        {recent.length === 0 ? (
          <p className="hint">Explorations you run are saved here. Reopening one is free.</p>
        ) : (
          <ul className="plain">
            {recent.map((r) => (
              <li key={r.id}>
                <button
                  type="button"
                  className={r.id === current?.id ? "link recent-item active" : "link recent-item"}
                  onClick={() => reopen(r.id)}
                >
                  <span className="grow">{r.keyword}</span>
                  <span className={`pill ${difficultyClass(r.difficulty)}`}>{r.difficulty}</span>
                </button>
                <span className="hint">
                  {countryLabel(r.location_code)} · {formatAgo(r.created_at)}
                </span>
              </li>
            ))}
          </ul>
        )}
      </aside>
    </div>
  );
}

interface ExplorationViewProps {
  exploration: Exploration;
  onTrack: () => void;
  onPick: (query: string) => void;
}

function ExplorationView({ exploration: x, onTrack, onPick }: ExplorationViewProps) {
  const trend = x.trend;
  const change = trend !== null ? trendChange(trend.points) : null;
  const related = trend !== null && (trend.top.length > 0 || trend.rising.length > 0);
  return (
    <>
      <div className="page-head top-gap">
        <div>
          <h2 className="big">{x.keyword}</h2>
          <p className="hint">
            {countryLabel(x.location_code)} · explored {formatAgo(x.created_at)} · cost{" "}
            {formatMoney(x.cost_usd)}
          </p>
        </div>
        <button type="button" className="ghost" onClick={onTrack}>
          Track in rank tracker
        </button>
      </div>

      <div className="grid2 explore-cards">
        <DifficultyCard difficulty={x.difficulty} />
        <div className="card">
          <div className="row-between trend-head">
            <h2>YouTube search interest · past 12 months</h2>
            <a
              className="small-link"
              href={googleTrendsUrl(x.keyword, x.location_code)}
              target="_blank"
              rel="noreferrer"
            >
              Open in Google Trends ↗
            </a>
          </div>
          {trend !== null ? (
            <>
              <TrendChart points={trend.points} />
              {change !== null && (
                <p className="hint">
                  Last 3 months vs the 3 before: <TrendChangeFigure change={change} />
                </p>
              )}
              <p className="hint">
                Relative interest (100 = peak), not a search volume. No API offers exact YouTube
                volumes.
              </p>
            </>
          ) : (
            <p className="muted">
              {x.trend_error
                ? `Trend unavailable: ${x.trend_error}`
                : "Trend not requested for this exploration."}
            </p>
          )}
        </div>
      </div>

      {trend !== null && related && (
        <div className="card top-gap">
          <h2>Related YouTube searches</h2>
          <div className="grid2">
            <RelatedQueryList title="Top" queries={trend.top} rising={false} onPick={onPick} />
            <RelatedQueryList title="Rising" queries={trend.rising} rising onPick={onPick} />
          </div>
          <p className="hint">Click a search to explore it.</p>
        </div>
      )}

      <h2 className="top-gap">Top {x.results.length} videos</h2>
      <ResultsTable results={x.results} />
    </>
  );
}

function ResultsTable({ results }: { results: YoutubeResult[] }) {
  return (
    <table className="table">
      <thead>
        <tr>
          <th>#</th>
          <th>Video</th>
          <th>Channel</th>
          <th className="num">Views</th>
          <th className="num">Age</th>
        </tr>
      </thead>
      <tbody>
        {results.map((r, i) => (
          <tr key={`${r.rank}-${i}`}>
            <td className="num">{r.rank}</td>
            <td>
              <a
                className="title"
                href={resultWatchUrl(r.url, r.video_id)}
                target="_blank"
                rel="noreferrer"
              >
                {r.title}
              </a>
              <div className="hint">
                {r.is_shorts && <span className="tag comp">Short</span>} {r.duration ?? ""}
              </div>
            </td>
            <td>{r.channel_name ?? ABSENT}</td>
            <td className="num">
              {r.views_count === null ? ABSENT : formatCompact(r.views_count)}
            </td>
            <td className="num">{formatAge(r.timestamp)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
