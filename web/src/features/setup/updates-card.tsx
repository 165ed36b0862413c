import { useEffect, useState } from "react";
import { useMounted } from "../../lib/use-mounted";
import {
  appVersion,
  checkForUpdate,
  installUpdate,
  percent,
  type ProgressValue,
  type Update,
} from "../updates/updater";

type Status = "idle" | "checking" | "found" | "latest" | "installing";

/** The card's line while an update downloads and installs. */
export function cardProgressText(value: ProgressValue): string {
  if (value !== null && value >= 1) return "Installing, Korvanta will restart…";
  return value === null ? "Downloading… " : `Downloading… ${percent(value)}%`;
}

// Shows the running version, checks for an update on request and installs a
// found one at once. Independent of the update banner's own checks.
export function UpdatesCard() {
  const [version, setVersion] = useState<string | null>(null);
  const [status, setStatus] = useState<Status>("idle");
  const [update, setUpdate] = useState<Update | null>(null);
  const [progress, setProgress] = useState<ProgressValue>(null);
  const [error, setError] = useState<string | null>(null);

  const mounted = useMounted();
  useEffect(() => {
    appVersion().then(
      (running) => mounted.current && setVersion(running),
      () => undefined,
    );
  }, []);

  async function check() {
    setError(null);
    setStatus("checking");
    try {
      const found = await checkForUpdate();
      if (!mounted.current) return;
      setUpdate(found);
      setStatus(found ? "found" : "latest");
    } catch (failure) {
      if (!mounted.current) return;
      setStatus("idle");
      setError(`Couldn't check for updates: ${String(failure)}`);
    }
  }

  async function install(offered: Update) {
    setError(null);
    setStatus("installing");
    try {
      await installUpdate(offered, (value) => mounted.current && setProgress(value));
    } catch (failure) {
      if (!mounted.current) return;
      setStatus("found");
      setError(`The update couldn't be installed: ${String(failure)}`);
    }
  }

  return (
    <section className="card narrow top-gap">
      <h2>Updates</h2>
      <p className="muted">
        You're using Korvanta {version ?? "…"}. Korvanta checks for updates when it opens and
        every few hours.
      </p>
      <div className="row">
        {status === "found" && update !== null ? (
          <button type="button" onClick={() => void install(update)}>
            Update to {update.version} and restart
          </button>
        ) : (
          <button
            type="button"
            className="ghost"
            disabled={status === "checking" || status === "installing"}
            onClick={() => void check()}
          >
            {status === "checking" ? "Checking…" : "Check for updates"}
          </button>
        )}
      </div>
      {status === "latest" && <p className="success top-gap">Korvanta is up to date.</p>}
      {status === "installing" && <p className="hint top-gap">{cardProgressText(progress)}</p>}
      {error !== null && <p className="error">{error}</p>}
    </section>
  );
}
