// Expands a seed keyword into what people type into YouTube search around it:
// the run form, the idea list with its filter and selection, tracking and
// copying ideas, the hand-over to the explorer, and the saved lists.

import { useEffect, useState, type FormEvent } from "react";
import { useSavedRuns } from "../../lib/use-saved-runs";
import {
  copyText,
  CountryChoice,
  NO_WORKSPACE_FOR_TRACKING,
  trackingWorkspace,
  useWorkspaceChoice,
  WorkspaceChoice,
} from "../../components/market-choices";
import { api } from "../../lib/api";
import type { Idea, IdeaList, IdeaListSummary } from "../../types/records";
import { costSuffix, formatAgo, formatMoney, plural } from "../../utils/formats";
import { countries, countryLabel, endpointKeys } from "../../utils/lists";

/** How many searches a deep run makes for a language: a–z, plus four questions in English. */
export function deepQueryCount(languageCode: string): number {
  return languageCode === "en" ? 31 : 27;
}

/** The ideas that pass the filter text and the long-tail switch, in the list's order. */
export function shownIdeas(ideas: readonly Idea[], filter: string, longTailOnly: boolean): Idea[] {
  const text = filter.trim().toLowerCase();
  return ideas.filter(
    (idea) => (text === "" || idea.keyword.includes(text)) && (!longTailOnly || idea.words >= 4),
  );
}

const sourceLabels = { youtube: "YouTube suggestions", google: "Google search suggestions" };

export interface KeywordIdeasPageProps {
  /** Opens the keyword explorer with this keyword and market filled in. */
  onExplore: (keyword: string, locationCode: number) => void;
}

export function KeywordIdeasPage({ onExplore }: KeywordIdeasPageProps) {
  const [seed, setSeed] = useState("");
  const [countryIndex, setCountryIndex] = useState(0);
  const [deep, setDeep] = useState(true);
  const [unitPrice, setUnitPrice] = useState<number | null>(null);
  const [list, setList] = useState<IdeaList | null>(null);
  const [filter, setFilter] = useState("");
  const [longTailOnly, setLongTailOnly] = useState(false);
  const [selection, setSelection] = useState<string[]>([]);
  const [notice, setNotice] = useState<string | null>(null);

  function show(next: IdeaList) {
    setList(next);
    setSelection([]);
    setFilter("");
  }

  const { mounted, recent, busy, error, setError, run, reopen } = useSavedRuns<
    IdeaListSummary,
    IdeaList
  >(api.recentIdeaLists, show, () => setNotice(null));
  const { workspaces, workspaceId, setWorkspaceId } = useWorkspaceChoice();


  // The price of one fallback request, asked again whenever another list shows.
  useEffect(() => {
    api.estimateCost(endpointKeys.autocompleteLive, 1).then(
      (estimate) => mounted.current && setUnitPrice(estimate.unit_usd),
      () => undefined,
    );
  }, [list]);

  const country = countries[countryIndex];
  const requestCount = deep ? deepQueryCount(country.lang) : 1;
  const shown = list ? shownIdeas(list.ideas, filter, longTailOnly) : [];
  const allShownSelected = shown.length > 0 && shown.every((i) => selection.includes(i.keyword));

  function expand(e: FormEvent) {
    e.preventDefault();
    void run(() => api.keywordIdeas(seed, country.code, country.lang, deep, workspaceId));
  }

  function toggle(keyword: string) {
    setSelection((now) =>
      now.includes(keyword) ? now.filter((k) => k !== keyword) : [...now, keyword],
    );
  }

  function toggleAllShown() {
    const keywords = shown.map((i) => i.keyword);
    if (allShownSelected) {
      setSelection((now) => now.filter((k) => !keywords.includes(k)));
    } else {
      setSelection((now) => [...now, ...keywords.filter((k) => !now.includes(k))]);
    }
  }

  async function track(keywords: string[]) {
    if (list === null || keywords.length === 0) return;
    const target = trackingWorkspace(workspaces, workspaceId);
    if (target === null) {
      setError(NO_WORKSPACE_FOR_TRACKING);
      return;
    }
    setError(null);
    try {
      const added = await api.addKeywords(
        target.id,
        keywords,
        list.location_code,
        list.language_code,
      );
      if (!mounted.current) return;
      const skipped = keywords.length - added;
      setNotice(
        `Added ${added} ${plural(added, "keyword")} to the rank tracker in "${target.name}"` +
          (skipped > 0 ? ` (${skipped} already tracked).` : "."),
      );
      setSelection([]);
    } catch (failure) {
      if (mounted.current) setError(String(failure));
    }
  }

  async function copy() {
    const keywords = selection.length > 0 ? selection : shown.map((i) => i.keyword);
    try {
      await copyText(keywords.join("\n"));
      if (mounted.current) {
        setNotice(`Copied ${keywords.length} ${plural(keywords.length, "keyword")}.`);
      }
    } catch {
      if (mounted.current) setError("Couldn't copy to the clipboard.");
    }
  }

  return (
    <div className="explorer">
      <section>
        <h1>Keyword ideas</h1>
        <p className="muted">
          What people type into YouTube search around a topic, straight from YouTube's own
          suggestions.
        </p>
        <form className="stack top-gap" onSubmit={expand}>
          <div className="toolbar tight">
            <input
              type="text"
              className="grow"
              value={seed}
              placeholder="Seed keyword, e.g. cat toys"
              required
              onChange={(e) => setSeed(e.target.value)}
            />
            <CountryChoice value={countryIndex} onChange={setCountryIndex} />
            <WorkspaceChoice workspaces={workspaces} value={workspaceId} onChange={setWorkspaceId} />
          </div>
          <div className="toolbar tight">
            <label className="inline">
              <input
                type="radio"
                name="depth"
                checked={!deep}
                onChange={() => setDeep(false)}
              />
              Quick: the seed only (1 request)
            </label>
            <label className="inline">
              <input type="radio" name="depth" checked={deep} onChange={() => setDeep(true)} />
              {`Deep: seed + a–z${country.lang === "en" ? " + questions" : ""} (${deepQueryCount(
                country.lang,
              )} requests)`}
            </label>
            <button type="submit" disabled={busy}>
              {busy
                ? `Asking YouTube… (${requestCount} ${plural(requestCount, "search")})`
                : "Get ideas (free)"}
            </button>
          </div>
        </form>
        <p className="hint">
          {"Ideas come straight from YouTube's search suggestions, at no cost. If YouTube's " +
            "suggestion service doesn't answer, Korvanta uses Google search suggestions through " +
            "your DataForSEO account instead" +
            costSuffix(unitPrice === null ? null : unitPrice * requestCount) +
            " and labels the list, because Google's suggestions reflect web searches, not YouTube's."}
        </p>
        {error !== null && <p className="error">{error}</p>}
        {notice !== null && <p className="notice">{notice}</p>}

        {list !== null && (
          <IdeaListView
            list={list}
            shown={shown}
            filter={filter}
            longTailOnly={longTailOnly}
            selection={selection}
            allShownSelected={allShownSelected}
            onFilter={setFilter}
            onLongTailOnly={setLongTailOnly}
            onToggle={toggle}
            onToggleAllShown={toggleAllShown}
            onTrack={track}
            onCopy={copy}
            onExplore={(keyword) => onExplore(keyword, list.location_code)}
          />
        )}
      </section>

      <aside className="recent">
        <h2>Recent</h2>
        {recent.length === 0 ? (
          <p className="hint">Idea lists you get are saved here. Reopening one is free.</p>
        ) : (
          <ul className="plain">
            {recent.map((r) => (
              <li key={r.id}>
                <button
                  type="button"
                  className={r.id === list?.id ? "link recent-item active" : "link recent-item"}
                  onClick={() => void reopen(() => api.getIdeaList(r.id))}
                >
                  <span className="grow">{r.seed}</span>
                  <span className="pill">{r.idea_count}</span>
                </button>
                <span className="hint">
                  {countryLabel(r.location_code)} · {r.deep ? "deep" : "quick"}
                  {r.source === "google" ? " · Google" : ""} · {formatAgo(r.created_at)}
                </span>
              </li>
            ))}
          </ul>
        )}
      </aside>
    </div>
  );
}

interface IdeaListViewProps {
  list: IdeaList;
  shown: Idea[];
  filter: string;
  longTailOnly: boolean;
  selection: string[];
  allShownSelected: boolean;
  onFilter: (text: string) => void;
  onLongTailOnly: (on: boolean) => void;
  onToggle: (keyword: string) => void;
  onToggleAllShown: () => void;
  onTrack: (keywords: string[]) => void;
  onCopy: () => void;
  onExplore: (keyword: string) => void;
}

function IdeaListView({
  list,
  shown,
  filter,
  longTailOnly,
  selection,
  allShownSelected,
  onFilter,
  onLongTailOnly,
  onToggle,
  onToggleAllShown,
  onTrack,
  onCopy,
  onExplore,
}: IdeaListViewProps) {
  const failed = list.failed_queries > 0 ? ` (${list.failed_queries} failed)` : "";
  const cost = list.cost_usd !== 0 ? `cost ${formatMoney(list.cost_usd)}` : "free";
  return (
    <>
      <div className="page-head top-gap">
        <div>
          <h2>
            {`${list.ideas.length} ideas for “${list.seed}” `}
            <span className={`source-tag ${list.source}`}>
              {list.source === "youtube" ? sourceLabels.youtube : sourceLabels.google}
            </span>
          </h2>
          <p className="hint">
            {`${countryLabel(list.location_code)} · ${list.deep ? "deep" : "quick"} · ` +
              `${list.queries} ${plural(list.queries, "request")}${failed} · ${cost} · ` +
              formatAgo(list.created_at)}
          </p>
          {list.source === "google" && (
            <p className="notice warn">
              These are <strong>Google web search</strong> suggestions, not YouTube's: YouTube's
              suggestion service didn't answer, or the list was made before Korvanta 0.1.3. They
              show what people search for on Google, which can differ from what they look for on
              YouTube. Try again later for YouTube's own.
            </p>
          )}
        </div>
      </div>

      <div className="toolbar tight">
        <input
          type="text"
          className="grow"
          value={filter}
          placeholder="Filter, e.g. diy"
          onChange={(e) => onFilter(e.target.value)}
        />
        <label className="inline">
          <input
            type="checkbox"
            checked={longTailOnly}
            onChange={(e) => onLongTailOnly(e.target.checked)}
          />
          Long-tail only (4+ words)
        </label>
      </div>

      <div className="toolbar tight">
        <span className="hint">
          {selection.length > 0 ? `${selection.length} selected` : `${shown.length} shown`}
        </span>
        <button
          type="button"
          className="small"
          disabled={selection.length === 0}
          onClick={() => onTrack(selection)}
        >
          Track selected
        </button>
        <button type="button" className="ghost small" onClick={onCopy}>
          {selection.length > 0 ? "Copy selected" : "Copy all shown"}
        </button>
      </div>

      {shown.length === 0 ? (
        <p className="muted top-gap">
          {list.ideas.length > 0
            ? "No ideas match the filter."
            : "YouTube had no suggestions for this seed. Try a shorter or broader one."}
        </p>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>
                <input
                  type="checkbox"
                  aria-label="Select all shown"
                  checked={allShownSelected}
                  onChange={onToggleAllShown}
                />
              </th>
              <th>Keyword</th>
              <th className="num" title="How many of the searches suggested it">
                Seen
              </th>
              <th className="num">Words</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {shown.map((idea) => {
              const selected = selection.includes(idea.keyword);
              return (
                <tr key={idea.keyword} className={selected ? "selected" : undefined}>
                  <td>
                    <input
                      type="checkbox"
                      aria-label={`Select ${idea.keyword}`}
                      checked={selected}
                      onChange={() => onToggle(idea.keyword)}
                    />
                  </td>
                  <td>{idea.keyword}</td>
                  <td className="num">{idea.hits}×</td>
                  <td className="num">{idea.words}</td>
                  <td className="num">
                    <span className="row-actions">
                      <button
                        type="button"
                        className="ghost small"
                        onClick={() => onExplore(idea.keyword)}
                      >
                        Explore
                      </button>
                      <button
                        type="button"
                        className="ghost small"
                        onClick={() => onTrack([idea.keyword])}
                      >
                        Track
                      </button>
                    </span>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      <p className="hint top-gap">
        "Seen" counts how many of the searches suggested a phrase. Ideas that show up often are
        usually popular. YouTube doesn't publish search volumes; use Explore to check difficulty
        and trend.
      </p>
    </>
  );
}
