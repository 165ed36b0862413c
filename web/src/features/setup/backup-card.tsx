import { useState } from "react";
import { useMounted } from "../../lib/use-mounted";
import { api } from "../../lib/api";
import { invoke } from "../../lib/bridge";
import { fileName } from "../../utils/formats";
import { reloadPage } from "./reload-page";

/** The open-file dialog's options for picking a backup. */
export const backupDialogOptions = {
  multiple: false,
  directory: false,
  filters: [{ name: "Korvanta backup", extensions: ["korvanta"] }],
};

type Busy = "backup" | "restore" | null;

// Saves a copy of all data into Downloads and shows it in the file manager,
// and replaces all data with a picked backup after an inline confirmation;
// a restore reloads the whole front end.
export function BackupCard() {
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [chosenPath, setChosenPath] = useState<string | null>(null);
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState<string | null>(null);

  const mounted = useMounted();

  async function backUp() {
    setError(null);
    setSavedPath(null);
    setBusy("backup");
    try {
      const path = await api.backupData();
      if (mounted.current) setSavedPath(path);
    } catch (failure) {
      if (mounted.current) setError(String(failure));
    } finally {
      if (mounted.current) setBusy(null);
    }
  }

  async function showFile(path: string) {
    setError(null);
    try {
      await api.revealFile(path);
    } catch (failure) {
      if (mounted.current) setError(String(failure));
    }
  }

  async function choose() {
    setError(null);
    let picked: unknown;
    try {
      picked = await invoke("plugin:dialog|open", { options: backupDialogOptions });
    } catch {
      // A dialog that cannot be shown is not reported.
      return;
    }
    if (typeof picked === "string" && mounted.current) setChosenPath(picked);
  }

  async function restore(path: string) {
    setError(null);
    setBusy("restore");
    try {
      await api.restoreData(path);
    } catch (failure) {
      if (!mounted.current) return;
      setError(String(failure));
      setBusy(null);
      return;
    }
    // Busy stays on until the page goes away.
    reloadPage();
  }

  return (
    <section className="card narrow top-gap">
      <h2>Backup</h2>
      <p className="muted">
        Your workspaces, rankings and research are stored only on this computer. Save a backup to
        keep them safe, or to move them to a new computer.
      </p>
      <div className="row">
        <button
          type="button"
          className="ghost"
          disabled={busy !== null}
          onClick={() => void backUp()}
        >
          Back up my data
        </button>
        <button
          type="button"
          className="ghost"
          disabled={busy !== null}
          onClick={() => void choose()}
        >
          Restore from backup…
        </button>
      </div>
      {savedPath !== null && (
        <p className="success top-gap row-between">
          <span>
            Saved to Downloads as <strong>{fileName(savedPath)}</strong>.
          </span>
          <button type="button" className="ghost small" onClick={() => void showFile(savedPath)}>
            Show file
          </button>
        </p>
      )}
      {chosenPath !== null && (
        <div className="notice warn top-gap stack">
          <span>
            Restore <strong>{fileName(chosenPath)}</strong>? This{" "}
            <strong>replaces all data</strong> in Korvanta on this computer with the backup's. Back
            up first if you want to keep the current data.
          </span>
          <div className="row">
            <button
              type="button"
              className="danger"
              disabled={busy !== null}
              onClick={() => void restore(chosenPath)}
            >
              {busy === "restore" ? "Restoring…" : "Replace with backup"}
            </button>
            <button
              type="button"
              className="ghost"
              disabled={busy !== null}
              onClick={() => setChosenPath(null)}
            >
              Cancel
            </button>
          </div>
        </div>
      )}
      <p className="hint top-gap">
        Backups don't include your DataForSEO login or Anthropic key; add them again in Setup on a
        new computer.
      </p>
      {error !== null && <p className="error">{error}</p>}
    </section>
  );
}
