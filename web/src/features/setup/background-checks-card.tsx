import { useEffect, useState } from "react";
import { useMounted } from "../../lib/use-mounted";
import { api } from "../../lib/api";

type Setting = boolean | null; // null until the first reply

// Two switches of the native side's settings: keep running in the
// notification area when the window closes, and rank-change notifications.
// A switch follows the click at once and falls back when the change fails.
export function BackgroundChecksCard() {
  const [keepRunning, setKeepRunning] = useState<Setting>(null);
  const [notify, setNotify] = useState<Setting>(null);
  const [error, setError] = useState<string | null>(null);

  const mounted = useMounted();
  useEffect(() => {
    // An unreadable setting counts as on, like an absent one.
    const read = (load: () => Promise<boolean>, set: (value: boolean) => void) => {
      load().then(
        (value) => mounted.current && set(value !== false),
        () => mounted.current && set(true),
      );
    };
    read(api.getKeepRunning, setKeepRunning);
    read(api.getNotifyRankChanges, setNotify);
  }, []);

  async function change(
    enabled: boolean,
    set: (value: boolean) => void,
    store: (enabled: boolean) => Promise<unknown>,
  ) {
    set(enabled);
    setError(null);
    try {
      await store(enabled);
    } catch (failure) {
      if (!mounted.current) return;
      set(!enabled);
      setError(String(failure));
    }
  }

  return (
    <section className="card narrow top-gap">
      <h2>Background checks</h2>
      <label className="inline top-gap">
        <input
          type="checkbox"
          checked={keepRunning !== false}
          disabled={keepRunning === null}
          onChange={(e) => void change(e.target.checked, setKeepRunning, api.setKeepRunning)}
        />
        Keep Korvanta running in the menu bar when you close the window
      </label>
      <p className="hint">
        Daily rank checks only run while Korvanta is open. With this on, closing the window hides
        it and checks keep running. Click the Korvanta icon in the menu bar to open it again or
        quit.
      </p>
      <label className="inline top-gap">
        <input
          type="checkbox"
          checked={notify !== false}
          disabled={notify === null}
          onChange={(e) => void change(e.target.checked, setNotify, api.setNotifyRankChanges)}
        />
        Notify me when a video's rank changes a lot
      </label>
      <p className="hint">
        A desktop notification when one of your videos moves 3 or more places, enters or leaves the
        top 10, or appears in or drops out of the results.
      </p>
      {error !== null && <p className="error">{error}</p>}
    </section>
  );
}
