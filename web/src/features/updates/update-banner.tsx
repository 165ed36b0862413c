import { useEffect, useState } from "react";
import { useMounted } from "../../lib/use-mounted";
import { siteDomain } from "../../utils/maker";
import {
  checkForUpdate,
  installUpdate,
  percent,
  updateCheckInterval,
  type ProgressValue,
  type Update,
} from "./updater";

/** The banner's line while an update downloads and installs. */
export function bannerProgressText(value: ProgressValue): string {
  if (value === null) return "Downloading…";
  if (value < 1) return `Downloading… ${percent(value)}%`;
  return "Installing, Korvanta will restart…";
}

type Progress = { installing: false } | { installing: true; value: ProgressValue };

// Offers a newer version when the update feed has one, installs it with its
// progress shown and restarts. Checks at once and then every few hours while
// the shell is shown; "Later" hides one version until the shell goes away.
export function UpdateBanner() {
  const [update, setUpdate] = useState<Update | null>(null);
  const [dismissed, setDismissed] = useState<string | null>(null);
  const [progress, setProgress] = useState<Progress>({ installing: false });
  const [error, setError] = useState<string | null>(null);
  const [notesShown, setNotesShown] = useState(false);

  const mounted = useMounted();
  useEffect(() => {
    const check = () => {
      checkForUpdate().then(
        (found) => mounted.current && setUpdate(found),
        () => undefined,
      );
    };
    check();
    const timer = setInterval(check, updateCheckInterval);
    return () => {
      clearInterval(timer);
    };
  }, []);

  if (update === null || update.version === dismissed) return null;

  async function install(offered: Update) {
    setError(null);
    setProgress({ installing: true, value: 0 });
    try {
      await installUpdate(offered, (value) => {
        if (mounted.current) setProgress({ installing: true, value });
      });
    } catch (failure) {
      if (!mounted.current) return;
      setProgress({ installing: false });
      setError(
        `The update couldn't be installed: ${String(failure)}. ` +
          `Try again, or download it from ${siteDomain}.`,
      );
    }
  }

  const hasNotes = typeof update.body === "string" && update.body !== "";

  return (
    <div className="notice update-banner">
      <div className="row-between">
        <span>
          <strong>Korvanta {update.version} is available.</strong>{" "}
          {hasNotes && (
            <button type="button" className="link" onClick={() => setNotesShown((shown) => !shown)}>
              {notesShown ? "Hide" : "What's new"}
            </button>
          )}
        </span>
        <span className="row-actions">
          {progress.installing ? (
            <span className="hint">{bannerProgressText(progress.value)}</span>
          ) : (
            <>
              <button type="button" className="small" onClick={() => void install(update)}>
                Update and restart
              </button>
              <button
                type="button"
                className="ghost small"
                onClick={() => setDismissed(update.version)}
              >
                Later
              </button>
            </>
          )}
        </span>
      </div>
      {notesShown && hasNotes && <p className="update-notes">{update.body}</p>}
      {progress.installing && progress.value !== null && (
        <div className="progress">
          <i style={{ width: `${percent(progress.value)}%` }} />
        </div>
      )}
      {error !== null && <p className="error">{error}</p>}
    </div>
  );
}
