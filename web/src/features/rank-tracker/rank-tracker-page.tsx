// Where the videos of one workspace rank in YouTube search for its keywords:
// the workspace choice, the check runs, the keyword table with its detail,
// the summary and charts, tracked videos, competitors, report and CSV export.

import { memo, useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import type { PageId } from "../../app/nav";
import { api, RANKS_UPDATED, type CheckMode } from "../../lib/api";
import { listen, openPath } from "../../lib/bridge";
import type {
  ExportResult,
  KeywordOverview,
  RankSummary,
  RunChecksResult,
  TrackedVideo,
  Workspace,
} from "../../types/records";
import { ABSENT, fileName, formatAgo, formatMoney, formatRank, plural } from "../../utils/formats";
import { countries, countryLabel, endpointKeys } from "../../utils/lists";
import { watchUrl } from "../../utils/youtube";
import { CompetitorChannelsCard } from "./competitor-channels-card";
import { GettingStartedCard } from "./getting-started-card";
import { KeywordDetailPanel, RankCell, RankChangeCell } from "./keyword-detail";
import { VisibilityCard } from "./rank-charts";
import { RankSummaryCard } from "./rank-summary-card";

export const STORED_WORKSPACE_KEY = "korvanta.rankWorkspace";
export const COLLECT_INTERVAL_MS = 30_000;

function readStoredWorkspace(): number | null {
  try {
    const text = window.localStorage.getItem(STORED_WORKSPACE_KEY);
    if (!text) return null;
    // Anything but a whole number (an entry written by hand) counts as none.
    const id = Number(text);
    return Number.isInteger(id) ? id : null;
  } catch {
    return null;
  }
}

function storeWorkspace(id: number): void {
  try {
    window.localStorage.setItem(STORED_WORKSPACE_KEY, String(id));
  } catch {
    // Not remembering the choice is harmless.
  }
}

/** The notice after a check run: what was queued, checked and failed, and the cost. */
export function runNotice(r: RunChecksResult): string {
  const parts: string[] = [];
  if (r.queued !== 0) parts.push(`${r.queued} queued — results usually arrive within a few minutes`);
  if (r.completed !== 0) parts.push(`${r.completed} checked`);
  if (r.failed !== 0) parts.push(`${r.failed} failed`);
  if (parts.length === 0) parts.push("Nothing to check (keywords already waiting for results?)");
  return `${parts.join(", ")}. Cost: ${formatMoney(r.cost_usd)}.`;
}

// What one reload brought, for the workspace it was asked for.
interface Loaded {
  workspaceId: number;
  rows: KeywordOverview[];
  videos: TrackedVideo[];
  summary: RankSummary;
}

interface Estimates {
  workspaceId: number;
  standard: number;
  live: number;
}

export interface RankTrackerPageProps {
  /** Switches the shell to another page (the getting-started card's links). */
  onGoTo: (page: PageId) => void;
}

export function RankTrackerPage({ onGoTo }: RankTrackerPageProps) {
  const [workspaces, setWorkspaces] = useState<Workspace[] | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [selected, setSelected] = useState<number | null>(readStoredWorkspace);
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  // The workspace whose latest load failed, while no load of it has succeeded since.
  const [failedLoad, setFailedLoad] = useState<number | null>(null);
  const [estimates, setEstimates] = useState<Estimates | null>(null);
  const [reloadCount, setReloadCount] = useState(0);
  const [openKeyword, setOpenKeyword] = useState<number | null>(null);
  const [running, setRunning] = useState<CheckMode | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [reportPath, setReportPath] = useState<string | null>(null);
  const [exported, setExported] = useState<ExportResult | null>(null);
  const [reportDays, setReportDays] = useState(30);
  const [keywordsText, setKeywordsText] = useState("");
  const [countryIndex, setCountryIndex] = useState(0);
  const [videoInput, setVideoInput] = useState("");
  const [videoIsOwn, setVideoIsOwn] = useState(true);
  const [dailyChecks, setDailyChecks] = useState(true);

  // The selection as the latest render saw it, for replies and timers.
  const selectedRef = useRef(selected);
  selectedRef.current = selected;
  // Each reload takes the next number; only the newest reload's replies are
  // applied, so a late reply for a workspace left behind never shows (nor
  // lets "Remove" act on that workspace's keywords). Unmounting ends them all.
  const latestReload = useRef(0);
  const mounted = useRef(true);

  const showError = useCallback((failure: unknown) => {
    if (mounted.current) setError(String(failure));
  }, []);

  const reload = useCallback(async () => {
    const workspaceId = selectedRef.current;
    if (workspaceId === null || !mounted.current) return;
    const ticket = ++latestReload.current;
    const current = () => mounted.current && ticket === latestReload.current;
    let arrived = false;
    try {
      const [rows, videos, summary] = await Promise.all([
        api.rankOverview(workspaceId),
        api.listTrackedVideos(workspaceId),
        api.rankSummary(workspaceId),
      ]);
      if (!current()) return;
      arrived = true;
      setLoaded({ workspaceId, rows, videos, summary });
      setFailedLoad(null);
      setReloadCount((n) => n + 1);
      const count = Math.max(rows.length, 1);
      const [standard, live] = await Promise.all([
        api.estimateCost(endpointKeys.youtubeOrganicTaskPost, count),
        api.estimateCost(endpointKeys.youtubeOrganicLive, count),
      ]);
      if (!current()) return;
      setEstimates({ workspaceId, standard: standard.total_usd, live: live.total_usd });
    } catch (failure) {
      if (!current()) return;
      setError(String(failure));
      if (!arrived) setFailedLoad(workspaceId);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    api.listWorkspaces().then(
      (list) => {
        if (!mounted.current) return;
        setWorkspaces(list);
        const stored = readStoredWorkspace();
        if (!list.some((w) => w.id === stored)) setSelected(list.length > 0 ? list[0].id : null);
      },
      (failure) => mounted.current && setListError(String(failure)),
    );
    api.getAutoCheck().then(
      (on) => mounted.current && setDailyChecks(on),
      () => undefined,
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  // A new selection loads its data and listens for finished background checks.
  useEffect(() => {
    void reload();
    let ended = false;
    let unlisten: (() => Promise<void>) | null = null;
    listen(RANKS_UPDATED, () => void reload()).then(
      (stop) => {
        if (ended) void stop().catch(() => undefined);
        else unlisten = stop;
      },
      () => undefined,
    );
    return () => {
      ended = true;
      if (unlisten) void unlisten().catch(() => undefined);
    };
  }, [selected, reload]);

  const current = loaded !== null && loaded.workspaceId === selected ? loaded : null;
  // Without data, the table's place says the load failed and offers to try again.
  const loadFailed = current === null && failedLoad !== null && failedLoad === selected;
  const rows = current?.rows ?? [];
  const anyPending = rows.some((r) => r.pending);
  const prices = estimates !== null && estimates.workspaceId === selected ? estimates : null;

  // While a check waits for results, collect every 30 seconds.
  useEffect(() => {
    if (!anyPending || selected === null) return;
    const timer = window.setInterval(() => {
      api.collectResults().then(
        () => void reload(),
        () => undefined,
      );
    }, COLLECT_INTERVAL_MS);
    return () => window.clearInterval(timer);
  }, [anyPending, selected, reload]);

  function tryAgain() {
    setError(null);
    setFailedLoad(null);
    void reload();
  }

  function pickWorkspace(value: string) {
    const id = Number(value);
    storeWorkspace(id);
    setSelected(id);
    setFailedLoad(null);
    setOpenKeyword(null);
    setNotice(null);
  }

  async function runChecks(mode: CheckMode) {
    if (selected === null) return;
    setRunning(mode);
    setError(null);
    setNotice(null);
    try {
      const result = await api.runChecks(selected, mode);
      if (mounted.current) setNotice(runNotice(result));
    } catch (failure) {
      showError(failure);
    }
    if (mounted.current) setRunning(null);
    void reload();
  }

  async function addKeywords(e: FormEvent) {
    e.preventDefault();
    if (selected === null) return;
    setError(null);
    const keywords = keywordsText
      .split("\n")
      .map((line) => line.trim())
      .filter((line) => line !== "");
    const country = countries[countryIndex];
    let added: number;
    try {
      added = await api.addKeywords(selected, keywords, country.code, country.lang);
    } catch (failure) {
      showError(failure);
      return;
    }
    if (!mounted.current) return;
    setKeywordsText("");
    const skipped = added < keywords.length ? " (duplicates skipped)" : "";
    setNotice(`Added ${added} ${plural(added, "keyword")}${skipped}.`);
    void reload();
  }

  // The table's handlers keep their identity across renders, so the rows are
  // drawn again only when they change, not on every reply, notice or keystroke.
  const toggleKeyword = useCallback(
    (id: number) => setOpenKeyword((open) => (open === id ? null : id)),
    [],
  );

  const removeKeyword = useCallback(
    async (row: KeywordOverview) => {
      if (!window.confirm(`Remove "${row.keyword}" and its rank history?`)) return;
      try {
        await api.deleteKeyword(row.id);
      } catch (failure) {
        showError(failure);
        return;
      }
      void reload();
    },
    [reload, showError],
  );

  async function addVideo(e: FormEvent) {
    e.preventDefault();
    if (selected === null) return;
    setError(null);
    try {
      await api.addTrackedVideo(selected, videoInput, videoIsOwn, null);
    } catch (failure) {
      showError(failure);
      return;
    }
    if (mounted.current) setVideoInput("");
    void reload();
  }

  async function removeVideo(id: number) {
    try {
      await api.deleteTrackedVideo(id);
    } catch (failure) {
      showError(failure);
      return;
    }
    void reload();
  }

  async function createReport() {
    if (selected === null) return;
    setError(null);
    setNotice(null);
    setExported(null);
    let path: string;
    try {
      path = await api.createReport(selected, reportDays);
    } catch (failure) {
      showError(failure);
      return;
    }
    if (mounted.current) setReportPath(path);
    openPath(path).catch(() => undefined);
  }

  async function exportCsv() {
    if (selected === null) return;
    setReportPath(null);
    setError(null);
    setNotice(null);
    setExported(null);
    try {
      const result = await api.exportRankHistory(selected);
      if (mounted.current) setExported(result);
    } catch (failure) {
      showError(failure);
    }
  }

  function changeDailyChecks(enabled: boolean) {
    setDailyChecks(enabled);
    api.setAutoCheck(enabled).catch(showError);
  }

  if (workspaces === null) {
    if (listError !== null) return <p className="error">{listError}</p>;
    return <p className="muted">Loading…</p>;
  }

  if (workspaces.length === 0) {
    return (
      <section>
        <h1>Rank tracker</h1>
        <p className="muted">
          Create a workspace first (one per client or channel), then add keywords to track.
        </p>
        <GettingStartedCard refreshKey="no-workspaces" onGoTo={onGoTo} />
      </section>
    );
  }

  const workspace = workspaces.find((w) => w.id === selected) ?? null;
  const noRows = rows.length === 0;
  const standardLabel = running === "standard" ? "Queuing…" : "Check all · Standard";
  const liveLabel = running === "live" ? "Checking…" : "Live";

  return (
    <section>
      <div className="page-head">
        <div>
          <h1>Rank tracker</h1>
          <p className="muted">Where your videos rank in YouTube search, checked daily.</p>
        </div>
        <select value={selected ?? ""} onChange={(e) => pickWorkspace(e.target.value)}>
          {workspaces.map((w) => (
            <option key={w.id} value={w.id}>
              {w.name}
            </option>
          ))}
        </select>
      </div>

      <GettingStartedCard refreshKey={`${selected ?? ""}-${reloadCount}`} onGoTo={onGoTo} />

      <div className="toolbar">
        <button
          type="button"
          id="check-all"
          disabled={running !== null || noRows}
          onClick={() => runChecks("standard")}
        >
          {standardLabel}
          {running !== "standard" && prices !== null && ` ≈ ${formatMoney(prices.standard)}`}
        </button>
        <button
          type="button"
          className="ghost"
          disabled={running !== null || noRows}
          onClick={() => runChecks("live")}
        >
          {liveLabel}
          {running !== "live" && prices !== null && ` ≈ ${formatMoney(prices.live)}`}
        </button>
        <button type="button" className="ghost" disabled={noRows} onClick={exportCsv}>
          Export CSV
        </button>
        <span className="report-control">
          <select
            aria-label="Report period"
            value={reportDays}
            onChange={(e) => setReportDays(Number(e.target.value))}
          >
            <option value={7}>Last 7 days</option>
            <option value={30}>Last 30 days</option>
            <option value={90}>Last 90 days</option>
          </select>
          <button type="button" className="ghost" disabled={noRows} onClick={createReport}>
            Client report
          </button>
        </span>
        <label className="inline">
          <input
            type="checkbox"
            checked={dailyChecks}
            onChange={(e) => changeDailyChecks(e.target.checked)}
          />
          Check every keyword daily while Korvanta is open
        </label>
      </div>
      <p className="hint">
        Standard is cheaper and results arrive in a few minutes. Live is instant but costs more.
        Estimates are for all {rows.length} {plural(rows.length, "keyword")}.
      </p>

      {notice !== null && <p className="notice">{notice}</p>}
      {reportPath !== null && (
        <div className="notice row-between">
          <span>
            Report saved to Downloads as <strong>{fileName(reportPath)}</strong> and opened in your
            browser. Print it from there to save a PDF.
          </span>
          <span className="row-actions">
            <button
              type="button"
              className="ghost small"
              onClick={() => openPath(reportPath).catch(showError)}
            >
              Open
            </button>
            <button
              type="button"
              className="ghost small"
              onClick={() => api.revealFile(reportPath).catch(showError)}
            >
              Show file
            </button>
          </span>
        </div>
      )}
      {exported !== null && (
        <div className="notice row-between">
          <span>
            Saved {exported.rows} {plural(exported.rows, "row")} of rank history to Downloads as{" "}
            <strong>{fileName(exported.path)}</strong>.
          </span>
          <button
            type="button"
            className="ghost small"
            onClick={() => api.revealFile(exported.path).catch(showError)}
          >
            Show file
          </button>
        </div>
      )}
      {error !== null && <p className="error">{error}</p>}

      {current !== null && <RankSummaryCard s={current.summary} />}
      {current !== null && selected !== null && current.summary.checked > 0 && (
        <VisibilityCard workspaceId={selected} refreshKey={String(reloadCount)} />
      )}

      {loadFailed ? (
        <div className="notice row-between top-gap">
          <span>This workspace's keywords couldn't be loaded.</span>
          <button type="button" className="ghost small" onClick={tryAgain}>
            Try again
          </button>
        </div>
      ) : current === null ? (
        <p className="muted top-gap">Loading…</p>
      ) : noRows ? (
        <p className="muted top-gap">No keywords yet. Add some below.</p>
      ) : (
        <KeywordTable
          rows={rows}
          openKeyword={openKeyword}
          onToggle={toggleKeyword}
          onRemove={removeKeyword}
        />
      )}

      <div className="grid2 top-gap">
        <form id="add-keywords" className="card stack" onSubmit={addKeywords}>
          <h2>Add keywords</h2>
          <textarea
            rows={5}
            required
            value={keywordsText}
            placeholder={"One keyword per line\nhow to start a podcast\nbest podcast microphone"}
            onChange={(e) => setKeywordsText(e.target.value)}
          />
          <div className="toolbar tight">
            <select value={countryIndex} onChange={(e) => setCountryIndex(Number(e.target.value))}>
              {countries.map((c, i) => (
                <option key={c.code} value={i}>
                  {c.label}
                </option>
              ))}
            </select>
            <button type="submit">Add</button>
          </div>
        </form>

        <div className="card stack">
          <h2>Tracked videos</h2>
          <ChannelLine workspace={workspace} />
          <form className="toolbar tight" onSubmit={addVideo}>
            <input
              type="text"
              className="grow"
              required
              value={videoInput}
              placeholder="YouTube video URL or ID"
              onChange={(e) => setVideoInput(e.target.value)}
            />
            <select
              value={videoIsOwn ? "own" : "comp"}
              onChange={(e) => setVideoIsOwn(e.target.value === "own")}
            >
              <option value="own">Mine</option>
              <option value="comp">Competitor</option>
            </select>
            <button type="submit">Add</button>
          </form>
          {current !== null && current.videos.length > 0 && (
            <ul className="plain">
              {current.videos.map((v) => (
                <li key={v.id}>
                  {v.is_own ? (
                    <span className="tag own">Mine</span>
                  ) : (
                    <span className="tag comp">Competitor</span>
                  )}
                  <a className="mono" href={watchUrl(v.video_id)} target="_blank" rel="noreferrer">
                    {v.video_id}
                  </a>
                  <button type="button" className="ghost small" onClick={() => removeVideo(v.id)}>
                    Remove
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>

        {selected !== null && (
          <CompetitorChannelsCard workspaceId={selected} onChange={() => void reload()} />
        )}
      </div>
    </section>
  );
}

function ChannelLine({ workspace }: { workspace: Workspace | null }) {
  if (workspace?.channel_warning) {
    return (
      <p className="warn">
        ⚠ This workspace's channel link (<span className="mono">{workspace.channel_url}</span>)
        can't be matched, so none of its videos count as yours yet. Fix it on the Workspaces page,
        or add your videos here.
      </p>
    );
  }
  if (workspace?.channel_url) {
    return (
      <p className="hint">
        Videos from <span className="mono">{workspace.channel_url}</span> count as yours
        automatically. Add others here.
      </p>
    );
  }
  return (
    <p className="hint">
      Add your videos here, or set a channel link on the workspace so all its videos count as
      yours.
    </p>
  );
}

interface KeywordTableProps {
  rows: KeywordOverview[];
  openKeyword: number | null;
  onToggle: (id: number) => void;
  onRemove: (row: KeywordOverview) => void;
}

// Memoized: a reload brings new rows, anything else on the page leaves the
// table as it is; opening a keyword draws only the rows whose state changed.
const KeywordTable = memo(function KeywordTable({
  rows,
  openKeyword,
  onToggle,
  onRemove,
}: KeywordTableProps) {
  return (
    <table className="table">
      <thead>
        <tr>
          <th>Keyword</th>
          <th>Country</th>
          <th>Your rank</th>
          <th>Change</th>
          <th>Best competitor</th>
          <th>Last checked</th>
          <th />
        </tr>
      </thead>
      <tbody>
        {rows.map((row) => (
          <KeywordRow
            key={row.id}
            row={row}
            open={openKeyword === row.id}
            onToggle={onToggle}
            onRemove={onRemove}
          />
        ))}
      </tbody>
    </table>
  );
});

interface KeywordRowProps {
  row: KeywordOverview;
  open: boolean;
  onToggle: (id: number) => void;
  onRemove: (row: KeywordOverview) => void;
}

const KeywordRow = memo(function KeywordRow({ row, open, onToggle, onRemove }: KeywordRowProps) {
  return (
    <>
      <tr className={open ? "clickable open" : "clickable"} onClick={() => onToggle(row.id)}>
        <td className="title">{row.keyword}</td>
        <td>{countryLabel(row.location_code)}</td>
        <td>
          <RankCell row={row} />
        </td>
        <td>
          <RankChangeCell row={row} />
        </td>
        <td>
          {row.competitor_rank !== null ? (
            <span title={row.competitor_title ?? undefined}>
              {formatRank(row.competitor_rank)}
              {row.competitor_channel !== null && (
                <span className="hint"> · {row.competitor_channel}</span>
              )}
            </span>
          ) : (
            <span className="muted">{ABSENT}</span>
          )}
        </td>
        <td>
          {row.pending ? (
            <span className="muted">Waiting for results…</span>
          ) : (
            formatAgo(row.last_checked_at)
          )}
          {row.last_error !== null && (
            <div className="error hint" title={row.last_error}>
              Last check failed
            </div>
          )}
        </td>
        <td className="num">
          <button
            type="button"
            className="ghost small"
            title="Remove keyword and its history"
            onClick={(e) => {
              e.stopPropagation();
              onRemove(row);
            }}
          >
            Remove
          </button>
        </td>
      </tr>
      {open && (
        <tr className="detail-row">
          <td colSpan={7}>
            <KeywordDetailPanel keywordId={row.id} />
          </td>
        </tr>
      )}
    </>
  );
});
