// AI suggestions for the audit on screen: asks Claude for titles, a
// description opening, tags, hashtags and a spoken hook, shows what the audit
// already holds, and copies each text with one press.

import { useEffect, useRef, useState } from "react";
import { useMounted } from "../../lib/use-mounted";
import { copyText } from "../../components/market-choices";
import { api } from "../../lib/api";
import type { Audit } from "../../types/records";
import { costSuffix, formatAgo, formatMoney } from "../../utils/formats";
import { endpointKeys } from "../../utils/lists";

export const COPIED_MS = 1500;

/** A text's length in Unicode code points, as a person counts characters. */
export function codePointLength(text: string): number {
  return [...text].length;
}

/** Copies its text; reads "Copied" for 1.5 s after a write that succeeded. */
export function CopyButton({ text, label = "Copy" }: { text: string; label?: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<number | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current !== null) window.clearTimeout(timer.current);
    };
  }, []);

  function copy() {
    copyText(text).then(
      () => {
        if (!mounted.current) return;
        setCopied(true);
        // A second press while "Copied" shows keeps the first press's end.
        if (timer.current !== null) return;
        timer.current = window.setTimeout(() => {
          timer.current = null;
          if (mounted.current) setCopied(false);
        }, COPIED_MS);
      },
      () => undefined,
    );
  }

  return (
    <button type="button" className="ghost small" onClick={copy}>
      {copied ? "Copied" : label}
    </button>
  );
}

type KeyState = "waiting" | "yes" | "no";

export interface AiSuggestionsCardProps {
  audit: Audit;
  /** The page's workspace choice, which the request is booked to. */
  workspaceId: number | null;
  /** Makes the returned audit the page's current audit. */
  onAudit: (audit: Audit) => void;
}

export function AiSuggestionsCard({ audit, workspaceId, onAudit }: AiSuggestionsCardProps) {
  const [keyState, setKeyState] = useState<KeyState>("waiting");
  const [estimate, setEstimate] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const mounted = useMounted();

  const s = audit.suggestions;

  // Asked again for another audit or other suggestions: a key may have been
  // saved meanwhile, and a bought request changes the price history.
  useEffect(() => {
    api.hasAnthropicKey().then(
      (has) => mounted.current && setKeyState(has === true ? "yes" : "no"),
      () => mounted.current && setKeyState("no"),
    );
    api.estimateCost(endpointKeys.anthropicMessages, 1).then(
      (e) => mounted.current && setEstimate(e.total_usd),
      () => undefined,
    );
  }, [audit.id, s]);

  async function request() {
    setBusy(true);
    setError(null);
    try {
      const updated = await api.suggestForAudit(audit.id, workspaceId);
      if (mounted.current) onAudit(updated);
    } catch (failure) {
      if (mounted.current) setError(String(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  }

  const buttonLabel = busy
    ? "Writing suggestions… (up to a minute)"
    : (s !== null ? "Regenerate" : "Get AI suggestions") + costSuffix(estimate);

  return (
    <div className="card top-gap ai">
      <div className="page-head">
        <div>
          <h2>AI suggestions</h2>
          <p className="hint">
            {s !== null
              ? `Written by ${s.model} · ${formatAgo(s.created_at)} · cost ${formatMoney(
                  s.cost_usd,
                )}. Review before using: AI can be wrong.`
              : "Claude rewrites the title, description opening and tags for this keyword, using the audit's findings."}
          </p>
        </div>
        {keyState === "yes" && (
          <button type="button" disabled={busy} onClick={() => void request()}>
            {buttonLabel}
          </button>
        )}
      </div>
      {keyState === "no" && (
        <p className="notice">
          Add your Anthropic API key in <strong>Setup → AI suggestions</strong> to use this.
        </p>
      )}
      {error !== null && <p className="error">{error}</p>}
      {s !== null && (
        <div className="stack">
          <div>
            <h3>Titles</h3>
            <ul className="plain ai-list">
              {s.titles.map((t, i) => (
                <li key={i}>
                  <div className="grow">
                    <strong>{t.title}</strong>{" "}
                    <span className="hint">({codePointLength(t.title)} chars)</span>
                    <div className="hint">{t.why}</div>
                  </div>
                  <CopyButton text={t.title} />
                </li>
              ))}
            </ul>
          </div>
          <div>
            <div className="row-between">
              <h3>Description opening</h3>
              <CopyButton text={s.description_opening} />
            </div>
            <p className="quote">{s.description_opening}</p>
          </div>
          <div className="grid2">
            <div>
              <div className="row-between">
                <h3>Tags</h3>
                <CopyButton text={s.tags.join(", ")} label="Copy all" />
              </div>
              <div className="chips">
                {s.tags.map((tag, i) => (
                  <span className="chip" key={i}>
                    {tag}
                  </span>
                ))}
              </div>
            </div>
            <div>
              <div className="row-between">
                <h3>Hashtags</h3>
                <CopyButton text={s.hashtags.join(" ")} label="Copy all" />
              </div>
              <div className="chips">
                {s.hashtags.map((tag, i) => (
                  <span className="chip" key={i}>
                    {tag}
                  </span>
                ))}
              </div>
            </div>
          </div>
          <div>
            <div className="row-between">
              <h3>Say this in the first 30 seconds</h3>
              <CopyButton text={s.spoken_hook} />
            </div>
            <p className="quote">{s.spoken_hook}</p>
          </div>
          {s.other_fixes.length > 0 && (
            <div>
              <h3>Other fixes</h3>
              <ul className="fixes">
                {s.other_fixes.map((fix, i) => (
                  <li key={i}>{fix}</li>
                ))}
              </ul>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
