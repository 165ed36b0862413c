import { useEffect, useRef, useState } from "react";
import { useMounted } from "../../lib/use-mounted";
import { api } from "../../lib/api";
import { appVersion } from "./updater";

/** The release notes that this build carries for its own version. */
export const releaseNotes = {
  version: "0.2.3",
  notes:
    "New: after each update, a short card shows what changed.\n" +
    "Visibility over time: the Rank tracker and client report chart keywords in the top 10 " +
      "and your average position, day by day.",
};

interface Announcement {
  from: string;
  to: string;
}

/**
 * The running version and the last-seen one. When none is stored yet (a
 * fresh database), the running version is stored as seen and `lastSeen` is
 * null. Rejects with the first call that fails; nothing is stored after it.
 */
export async function readLastSeenVersion(): Promise<{ running: string; lastSeen: string | null }> {
  const running = await appVersion();
  const lastSeen = await api.getLastSeenVersion();
  if (typeof lastSeen === "string" && lastSeen !== "") return { running, lastSeen };
  await api.setLastSeenVersion(running);
  return { running, lastSeen: null };
}

// After an update, says once which version now runs and what changed. A
// fresh installation only records its version; every failure stays silent.
export function WhatsNewCard() {
  const [shown, setShown] = useState<Announcement | null>(null);

  const mounted = useMounted();

  // Read once per creation of the shell, even when a development build runs
  // effects twice.
  const asked = useRef(false);
  useEffect(() => {
    if (asked.current) return;
    asked.current = true;
    void (async () => {
      try {
        const { running, lastSeen } = await readLastSeenVersion();
        if (lastSeen !== null && lastSeen !== running && mounted.current) {
          setShown({ from: lastSeen, to: running });
        }
      } catch {
        // Nothing to announce.
      }
    })();
  }, []);

  if (shown === null) return null;

  async function hide(running: string) {
    await api.setLastSeenVersion(running).catch(() => undefined);
    if (mounted.current) setShown(null);
  }

  return (
    <div className="notice whats-new">
      <div className="row-between">
        <strong>Korvanta updated to {shown.to}</strong>
        <button type="button" className="ghost small" onClick={() => void hide(shown.to)}>
          Hide
        </button>
      </div>
      {releaseNotes.version === shown.to ? (
        <ul>
          {releaseNotes.notes
            .split("\n")
            .filter((line) => line !== "")
            .map((line) => (
              <li key={line}>{line}</li>
            ))}
        </ul>
      ) : (
        <p className="hint">Updated from {shown.from}.</p>
      )}
    </div>
  );
}
