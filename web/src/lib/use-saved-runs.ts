import { useEffect, useState } from "react";
import { useMounted } from "./use-mounted";

/**
 * What a research page shares about its paid runs and the saved ones it lists: the
 * busy flag, the error shown, the recent list (loaded when the page opens and again
 * after each run), running a request and reopening a saved result. `show` puts a
 * result on the page; `clearNotice` hides the page's notice when either starts.
 * Replies that arrive after the page was left are dropped.
 */
export function useSavedRuns<Summary, Result>(
  listRecent: () => Promise<Summary[]>,
  show: (result: Result) => void,
  clearNotice: () => void = () => undefined,
) {
  const mounted = useMounted();
  const [recent, setRecent] = useState<Summary[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const loadRecent = () => {
    listRecent().then(
      (rows) => mounted.current && setRecent(rows),
      () => undefined,
    );
  };

  useEffect(() => {
    loadRecent();
  }, []);

  async function run(request: () => Promise<Result>) {
    setBusy(true);
    setError(null);
    clearNotice();
    try {
      const next = await request();
      if (!mounted.current) return;
      show(next);
      loadRecent();
    } catch (failure) {
      if (mounted.current) setError(String(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  }

  async function reopen(request: () => Promise<Result>) {
    setError(null);
    clearNotice();
    try {
      const next = await request();
      if (mounted.current) show(next);
    } catch (failure) {
      if (mounted.current) setError(String(failure));
    }
  }

  return { mounted, recent, busy, error, setError, run, reopen };
}
