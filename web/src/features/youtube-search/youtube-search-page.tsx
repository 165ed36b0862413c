// The current top YouTube results for one keyword, as a viewer in the chosen
// country sees them. One paid live request per search; the results are not
// stored, only the request's cost.

import { useEffect, useState, type FormEvent } from "react";
import { useMounted } from "../../lib/use-mounted";
import {
  CountryChoice,
  useWorkspaceChoice,
  WorkspaceChoice,
} from "../../components/market-choices";
import { api } from "../../lib/api";
import type { CostEstimate, YoutubeResult } from "../../types/records";
import { ABSENT, costSuffix, formatFull, formatMoney } from "../../utils/formats";
import { countries, endpointKeys, estimateSourceLabels } from "../../utils/lists";

export function YoutubeSearchPage() {
  const [keyword, setKeyword] = useState("");
  const [countryIndex, setCountryIndex] = useState(0);
  const { workspaces, workspaceId, setWorkspaceId } = useWorkspaceChoice();
  const [estimate, setEstimate] = useState<CostEstimate | null>(null);
  const [results, setResults] = useState<YoutubeResult[] | null>(null);
  const [lastCost, setLastCost] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // Replies that arrive after the page was left are dropped.
  const alive = useMounted();

  const loadEstimate = () => {
    api.estimateCost(endpointKeys.youtubeOrganicLive, 1).then(
      (reply) => alive.current && setEstimate(reply),
      () => undefined,
    );
  };

  useEffect(() => {
    loadEstimate();
  }, []);

  async function search(e: FormEvent) {
    e.preventDefault();
    const country = countries[countryIndex];
    setBusy(true);
    setError(null);
    try {
      const found = await api.youtubeSearch(keyword, country.code, country.lang, workspaceId);
      if (alive.current) {
        setResults(found.results);
        setLastCost(found.cost_usd);
      }
    } catch (failure) {
      if (alive.current) setError(String(failure));
    }
    if (!alive.current) return;
    setBusy(false);
    // A unit price drawn from past calls now counts this search as well.
    loadEstimate();
  }

  return (
    <section>
      <h1>YouTube search</h1>
      <p className="muted">
        See the top YouTube results for a keyword, as a viewer in that country sees them.
      </p>
      <form className="toolbar" onSubmit={search}>
        <input
          type="text"
          className="grow"
          required
          value={keyword}
          placeholder="e.g. how to start a podcast"
          onChange={(e) => setKeyword(e.target.value)}
        />
        <CountryChoice value={countryIndex} onChange={setCountryIndex} />
        <WorkspaceChoice workspaces={workspaces} value={workspaceId} onChange={setWorkspaceId} />
        <button type="submit" disabled={busy}>
          {busy ? "Searching…" : `Search${costSuffix(estimate?.total_usd)}`}
        </button>
      </form>

      {estimate !== null && (
        <p className="hint">
          Estimated cost per search: {formatMoney(estimate.unit_usd)} ·{" "}
          {estimateSourceLabels[estimate.source]}
          {lastCost !== null && ` · last search cost ${formatMoney(lastCost)}`}
        </p>
      )}
      {error !== null && <p className="error">{error}</p>}

      {results !== null &&
        (results.length === 0 ? (
          <p className="muted">No video results for this keyword.</p>
        ) : (
          <table className="table">
            <thead>
              <tr>
                <th>#</th>
                <th>Video</th>
                <th>Channel</th>
                <th className="num">Views</th>
                <th>Published</th>
              </tr>
            </thead>
            <tbody>
              {results.map((r, i) => (
                <tr key={`${r.rank}-${i}`}>
                  <td className="num">{r.rank}</td>
                  <td>
                    <div className="title">{r.title}</div>
                    <div className="hint mono">
                      {r.video_id}
                      {r.duration ? ` · ${r.duration}` : ""}
                    </div>
                  </td>
                  <td>{r.channel_name ?? ABSENT}</td>
                  <td className="num">
                    {r.views_count === null ? ABSENT : formatFull(r.views_count)}
                  </td>
                  <td>{r.publication_date ?? ABSENT}</td>
                </tr>
              ))}
            </tbody>
          </table>
        ))}
    </section>
  );
}
