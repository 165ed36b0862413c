import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { ApiCostsPage } from "../features/api-costs/api-costs-page";
import { HelpPage } from "../features/help/help-page";
import {
  KeywordExplorerPage,
  type ExplorerPrefill,
} from "../features/keyword-explorer/keyword-explorer-page";
import { KeywordIdeasPage } from "../features/keyword-ideas/keyword-ideas-page";
import { RankTrackerPage } from "../features/rank-tracker/rank-tracker-page";
import { SetupPage } from "../features/setup/setup-page";
import { UpdateBanner } from "../features/updates/update-banner";
import { WhatsNewCard } from "../features/updates/whats-new-card";
import { VideoAuditPage } from "../features/video-audit/video-audit-page";
import { WorkspacesPage } from "../features/workspaces/workspaces-page";
import { YoutubeSearchPage } from "../features/youtube-search/youtube-search-page";
import { api } from "../lib/api";
import { navItems, type PageId } from "./nav";

// The root of the front end: waits for the credentials flag, then shows the
// first-run card or the shell with its sidebar and the current page.
export function App() {
  // null while has_credentials has not answered.
  const [connected, setConnected] = useState<boolean | null>(null);
  const [page, setPage] = useState<PageId>("ranks");
  const [prefill, setPrefill] = useState<ExplorerPrefill | null>(null);

  // Asked once per mount of the shell, even when a development build runs
  // effects twice.
  const asked = useRef(false);
  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    api.hasCredentials().then(
      (has) => setConnected(has === true),
      () => setConnected(false),
    );
  }, []);

  const goTo = useCallback((id: PageId) => {
    setPrefill(null);
    setPage(id);
  }, []);

  const explore = useCallback((keyword: string, locationCode: number) => {
    setPrefill({ keyword, locationCode, n: Date.now() });
    setPage("explorer");
  }, []);

  const connectedFirstRun = useCallback(() => {
    setConnected(true);
    setPage("ranks");
  }, []);
  const connectedInShell = useCallback(() => setPage("search"), []);
  const disconnected = useCallback(() => setConnected(false), []);

  if (connected === null) {
    return <div className="center muted">Loading…</div>;
  }

  if (!connected) {
    return (
      <div className="onboarding">
        <SetupPage firstRun onConnected={connectedFirstRun} />
      </div>
    );
  }

  let current: ReactNode;
  switch (page) {
    case "ranks":
      current = <RankTrackerPage onGoTo={goTo} />;
      break;
    case "ideas":
      current = <KeywordIdeasPage onExplore={explore} />;
      break;
    case "explorer":
      current = <KeywordExplorerPage initial={prefill} />;
      break;
    case "audit":
      current = <VideoAuditPage />;
      break;
    case "search":
      current = <YoutubeSearchPage />;
      break;
    case "workspaces":
      current = <WorkspacesPage />;
      break;
    case "costs":
      current = <ApiCostsPage />;
      break;
    case "setup":
      current = <SetupPage onConnected={connectedInShell} onDisconnected={disconnected} />;
      break;
    case "help":
      current = <HelpPage />;
      break;
  }

  return (
    <div className="shell">
      <aside className="sidebar">
        <div className="brand">Korvanta</div>
        <nav>
          {navItems.map((item) => (
            <button
              key={item.id}
              type="button"
              className={item.id === page ? "nav active" : "nav"}
              onClick={() => goTo(item.id)}
            >
              {item.label}
            </button>
          ))}
        </nav>
      </aside>
      <main className="content">
        <UpdateBanner />
        <WhatsNewCard />
        {current}
      </main>
    </div>
  );
}
