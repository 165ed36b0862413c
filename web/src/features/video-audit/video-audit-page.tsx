// Checks one YouTube video against the keyword it should rank for: the run
// form, the video's head with its score, the grouped checklist, the AI
// suggestions, tags, what the transcript says and the description, and the
// saved audits.

import { useEffect, useState, type FormEvent, type ReactNode } from "react";
import { useSavedRuns } from "../../lib/use-saved-runs";
import {
  CountryChoice,
  useWorkspaceChoice,
  WorkspaceChoice,
} from "../../components/market-choices";
import { api } from "../../lib/api";
import type { Audit, AuditSummary } from "../../types/records";
import {
  costSuffix,
  formatAgo,
  formatCompact,
  formatDuration,
  formatFull,
  formatMoney,
  plural,
  scoreClass,
} from "../../utils/formats";
import { countries, countryLabel, endpointKeys } from "../../utils/lists";
import { watchUrl } from "../../utils/youtube";
import { AiSuggestionsCard } from "./ai-suggestions-card";
import { AuditChecklist, thingsToImprove } from "./audit-checklist";

/** How many of the transcript's keyword hits are listed. */
export const SHOWN_HITS = 8;

/** The watch page at a moment, in whole seconds. */
export function watchUrlAt(videoId: string, seconds: number): string {
  return `${watchUrl(videoId)}&t=${Math.max(0, Math.floor(seconds))}s`;
}

export function VideoAuditPage() {
  const [video, setVideo] = useState("");
  const [keyword, setKeyword] = useState("");
  const [countryIndex, setCountryIndex] = useState(0);
  const [withTranscript, setWithTranscript] = useState(true);
  const [estimate, setEstimate] = useState<number | null>(null);
  const [audit, setAudit] = useState<Audit | null>(null);
  const [descriptionShown, setDescriptionShown] = useState(false);

  function show(next: Audit) {
    setAudit(next);
    setDescriptionShown(false);
  }

  const { mounted, recent, busy, error, run, reopen } = useSavedRuns<AuditSummary, Audit>(
    api.recentAudits,
    show,
  );
  const { workspaces, workspaceId, setWorkspaceId } = useWorkspaceChoice();


  // The price of one audit: the video's details, plus its captions while the
  // transcript is asked for. A failed estimate keeps the earlier figure.
  useEffect(() => {
    Promise.all([
      api.estimateCost(endpointKeys.youtubeVideoInfoLive, 1),
      withTranscript ? api.estimateCost(endpointKeys.youtubeVideoSubtitlesLive, 1) : null,
    ]).then(
      ([details, captions]) =>
        mounted.current && setEstimate(details.total_usd + (captions?.total_usd ?? 0)),
      () => undefined,
    );
  }, [withTranscript, audit]);

  function check(e: FormEvent) {
    e.preventDefault();
    const country = countries[countryIndex];
    void run(() =>
      api.auditVideo(
        video,
        keyword,
        country.code,
        country.lang,
        withTranscript,
        workspaceId,
      ),
    );
  }

  return (
    <div className="explorer">
      <section>
        <h1>Video audit</h1>
        <p className="muted">
          Check a video's title, description, tags, captions and transcript against the keyword you
          want it to rank for.
        </p>
        <form className="stack top-gap" onSubmit={check}>
          <div className="toolbar tight">
            <input
              type="text"
              className="grow"
              value={video}
              placeholder="YouTube video URL or ID"
              required
              onChange={(e) => setVideo(e.target.value)}
            />
            <input
              type="text"
              className="grow"
              value={keyword}
              placeholder="Target keyword (recommended)"
              onChange={(e) => setKeyword(e.target.value)}
            />
          </div>
          <div className="toolbar tight">
            <CountryChoice value={countryIndex} onChange={setCountryIndex} />
            <WorkspaceChoice workspaces={workspaces} value={workspaceId} onChange={setWorkspaceId} />
            <label className="inline">
              <input
                type="checkbox"
                checked={withTranscript}
                onChange={(e) => setWithTranscript(e.target.checked)}
              />
              Check the transcript
            </label>
            <button type="submit" disabled={busy}>
              {busy ? "Auditing…" : "Audit" + costSuffix(estimate)}
            </button>
          </div>
        </form>
        {error !== null && <p className="error">{error}</p>}

        {audit !== null && (
          <AuditResult
            audit={audit}
            descriptionShown={descriptionShown}
            onToggleDescription={() => setDescriptionShown((open) => !open)}
          >
            <AiSuggestionsCard audit={audit} workspaceId={workspaceId} onAudit={show} />
          </AuditResult>
        )}
      </section>

      <aside className="recent">
        <h2>Recent audits</h2>
        {recent.length === 0 ? (
          <p className="hint">Audits you run are saved here. Reopening one is free.</p>
        ) : (
          <ul className="plain">
            {recent.map((r) => (
              <li key={r.id} className="stack-tight">
                <button
                  type="button"
                  className={r.id === audit?.id ? "link recent-item active" : "link recent-item"}
                  onClick={() => void reopen(() => api.getAudit(r.id))}
                >
                  <span className="grow clamp">{r.title}</span>
                  <span className={`pill ${scoreClass(r.score)}`}>{r.score}</span>
                </button>
                <span className="hint">
                  {r.keyword !== "" ? r.keyword : "no keyword"} · {formatAgo(r.created_at)}
                </span>
              </li>
            ))}
          </ul>
        )}
      </aside>
    </div>
  );
}

interface AuditResultProps {
  audit: Audit;
  descriptionShown: boolean;
  onToggleDescription: () => void;
  /** The AI suggestions card, placed under the checks. */
  children: ReactNode;
}

function AuditResult({ audit, descriptionShown, onToggleDescription, children }: AuditResultProps) {
  const v = audit.video;
  const link = watchUrl(v.video_id);
  const toImprove = thingsToImprove(audit.checks);
  const facts = [v.channel_name ?? "Unknown channel"];
  if (v.subscribers_count !== null) facts.push(`${formatCompact(v.subscribers_count)} subscribers`);
  if (v.publication_date) facts.push(v.publication_date);
  if (v.duration_seconds !== null) facts.push(formatDuration(v.duration_seconds));
  if (v.category) facts.push(v.category);

  return (
    <>
      <div className="video-head top-gap">
        {v.thumbnail_url ? (
          <a href={link} target="_blank" rel="noreferrer">
            <img className="thumb" src={v.thumbnail_url} alt="" />
          </a>
        ) : null}
        <div className="grow">
          <a className="title big-title" href={link} target="_blank" rel="noreferrer">
            {v.title}
          </a>
          <p className="hint">{facts.join(" · ")}</p>
          <div className="stats small-stats">
            <div>
              <strong>{formatCompact(v.views_count)}</strong>
              <span className="hint">views</span>
            </div>
            <div>
              <strong>{formatCompact(v.likes_count)}</strong>
              <span className="hint">likes</span>
            </div>
            <div>
              <strong>{formatCompact(v.comments_count)}</strong>
              <span className="hint">comments</span>
            </div>
          </div>
        </div>
        <div className="audit-score">
          <div className={`score ${scoreClass(audit.score)}`}>{audit.score}</div>
          <div className="hint">/ 100</div>
          <div className="hint">
            {toImprove > 0
              ? `${toImprove} ${plural(toImprove, "thing")} to improve`
              : "Nothing to fix"}
          </div>
        </div>
      </div>

      <p className="hint">
        {audit.keyword !== "" ? (
          <>
            Target keyword: <strong>{audit.keyword}</strong> ·{" "}
          </>
        ) : (
          "No target keyword · "
        )}
        {`${countryLabel(audit.location_code)} · audited ${formatAgo(audit.created_at)} · cost ${formatMoney(audit.cost_usd)}`}
      </p>

      <AuditChecklist checks={audit.checks} />

      {children}

      <div className="grid2 top-gap">
        <div className="card">
          <h2>Tags ({v.tags.length})</h2>
          {v.tags.length > 0 ? (
            <div className="chips">
              {v.tags.map((tag, i) => (
                <span className="chip" key={i}>
                  {tag}
                </span>
              ))}
            </div>
          ) : (
            <p className="hint">This video has no tags.</p>
          )}
        </div>
        <TranscriptCard audit={audit} />
      </div>

      <div className="card top-gap">
        <div className="page-head">
          <h2>Description</h2>
          <button type="button" className="ghost small" onClick={onToggleDescription}>
            {descriptionShown ? "Hide" : "Show"}
          </button>
        </div>
        {descriptionShown && (
          <pre className="desc">{v.description !== "" ? v.description : "(empty)"}</pre>
        )}
      </div>
    </>
  );
}

function TranscriptCard({ audit }: { audit: Audit }) {
  const t = audit.transcript;
  const v = audit.video;
  if (!t.language) {
    return (
      <div className="card">
        <h2>Transcript</h2>
        <p className="hint">
          {v.subtitles.length > 0
            ? "Transcript not checked for this audit."
            : "No captions available, so the transcript couldn't be read."}
        </p>
      </div>
    );
  }
  const hits = t.keyword_hits.slice(0, SHOWN_HITS);
  return (
    <div className="card">
      <h2>Transcript</h2>
      <p className="hint">
        {`${formatFull(t.word_count)} words · ${t.language}` +
          (t.auto_generated ? " (automatic captions)" : " (uploaded captions)")}
      </p>
      {audit.keyword !== "" &&
        (hits.length > 0 ? (
          <ul className="plain">
            {hits.map((hit, i) => (
              <li key={i}>
                <a
                  className="mono"
                  href={watchUrlAt(v.video_id, hit.start)}
                  target="_blank"
                  rel="noreferrer"
                >
                  {formatDuration(hit.start)}
                </a>
                <span className="hint">{hit.text}</span>
              </li>
            ))}
          </ul>
        ) : (
          <p className="hint">The keyword is never said.</p>
        ))}
    </div>
  );
}
