import { useEffect, useState, type FormEvent } from "react";
import { useMounted } from "../../lib/use-mounted";
import { api } from "../../lib/api";
import type { CostSummary } from "../../types/records";
import { formatMoney } from "../../utils/formats";
import { endpointKeys } from "../../utils/lists";
import { CostTable } from "./cost-table";

// What the paid requests have cost, this month and in all, by service and by
// workspace; and the price per YouTube search that estimates start from.
export function ApiCostsPage() {
  const [summary, setSummary] = useState<CostSummary | null>(null);
  const [price, setPrice] = useState("");
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const mounted = useMounted();
  useEffect(() => {
    api.costSummary().then(
      (loaded) => mounted.current && setSummary(loaded),
      (failure) => mounted.current && setError(String(failure)),
    );
  }, []);

  async function savePrice(e: FormEvent) {
    e.preventDefault();
    setError(null);
    try {
      await api.setPrice(endpointKeys.youtubeOrganicLive, Number(price));
      if (mounted.current) setSaved(true);
    } catch (failure) {
      if (mounted.current) setError(String(failure));
    }
  }

  return (
    <section>
      <h1>API costs</h1>
      <p className="muted">
        Real costs reported by DataForSEO for every call Korvanta made with your key.
      </p>
      {error !== null && <p className="error">{error}</p>}
      {summary !== null && (
        <>
          <div className="stats">
            <div className="stat">
              <span className="muted">This month</span>
              <strong>{formatMoney(summary.this_month_usd)}</strong>
            </div>
            <div className="stat">
              <span className="muted">All time</span>
              <strong>{formatMoney(summary.all_time_usd)}</strong>
            </div>
          </div>
          <div className="grid2">
            <CostTable title="By service" rows={summary.by_endpoint} endpoints />
            <CostTable title="By workspace" rows={summary.by_workspace} />
          </div>
        </>
      )}
      <div className="card narrow top-gap">
        <h2>Estimate settings</h2>
        <p className="hint">
          Before your first search, estimates use this price per YouTube search. After that,
          Korvanta uses the average of what you actually paid. Check DataForSEO's pricing page for
          the current price.
        </p>
        <form className="toolbar" onSubmit={savePrice}>
          <input
            className="grow"
            type="number"
            step="0.0001"
            min="0"
            required
            value={price}
            placeholder="USD per YouTube search"
            onChange={(e) => {
              setPrice(e.target.value);
              setSaved(false);
            }}
          />
          <button type="submit">Save</button>
          {saved && <span className="muted">Saved</span>}
        </form>
      </div>
    </section>
  );
}
