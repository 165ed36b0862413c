// The competitor channels of a workspace: add one by link, @handle or
// channel ID with an optional name, remove one after a confirmation.

import { useCallback, useEffect, useRef, useState, type FormEvent } from "react";
import { api } from "../../lib/api";
import type { CompetitorChannel } from "../../types/records";
import { shortChannelLink } from "../../utils/youtube";

export interface CompetitorChannelsCardProps {
  workspaceId: number;
  /** The page's reload, called after every successful change. */
  onChange: () => void;
}

export function CompetitorChannelsCard({ workspaceId, onChange }: CompetitorChannelsCardProps) {
  const [channels, setChannels] = useState<CompetitorChannel[]>([]);
  const [link, setLink] = useState("");
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [confirming, setConfirming] = useState<number | null>(null);

  // The workspace the card shows now: a list that answers for another one
  // after a quick switch is not applied.
  const current = useRef(workspaceId);
  current.current = workspaceId;

  const load = useCallback(async () => {
    const forWorkspace = workspaceId;
    try {
      const list = await api.listCompetitorChannels(forWorkspace);
      if (current.current === forWorkspace) setChannels(list);
    } catch (failure) {
      if (current.current === forWorkspace) setError(String(failure));
    }
  }, [workspaceId]);

  useEffect(() => {
    setConfirming(null);
    setError(null);
    void load();
  }, [load]);

  async function add(e: FormEvent) {
    e.preventDefault();
    setError(null);
    try {
      await api.addCompetitorChannel(workspaceId, link, name === "" ? null : name);
    } catch (failure) {
      setError(String(failure));
      return;
    }
    setLink("");
    setName("");
    await load();
    onChange();
  }

  async function remove(id: number) {
    setError(null);
    try {
      await api.deleteCompetitorChannel(id);
    } catch (failure) {
      setError(String(failure));
      return;
    }
    setConfirming(null);
    await load();
    onChange();
  }

  return (
    <div id="competitor-channels" className="card stack">
      <h2>Competitor channels</h2>
      <p className="hint">
        Every video from these channels counts as a competitor in your rank checks, including videos
        they publish later. Changes apply to all results, including past checks.
      </p>
      <form className="toolbar tight" onSubmit={add}>
        <input
          type="text"
          className="grow"
          value={link}
          placeholder="Channel link or @handle"
          required
          onChange={(e) => setLink(e.target.value)}
        />
        <input
          type="text"
          value={name}
          placeholder="Name (optional)"
          onChange={(e) => setName(e.target.value)}
        />
        <button type="submit">Add</button>
      </form>
      {error !== null && <p className="error">{error}</p>}
      {channels.length > 0 && (
        <ul className="plain">
          {channels.map((c) => (
            <li key={c.id}>
              <span className="tag comp">Competitor</span>
              <span className="grow">
                {c.label !== null && c.label.trim() !== "" && <strong>{c.label} </strong>}
                <a className="mono" href={c.channel_url} target="_blank" rel="noreferrer">
                  {shortChannelLink(c.channel_url)}
                </a>
              </span>
              {confirming === c.id ? (
                <span className="row-actions">
                  <button type="button" className="danger small" onClick={() => remove(c.id)}>
                    Remove
                  </button>
                  <button type="button" className="ghost small" onClick={() => setConfirming(null)}>
                    Cancel
                  </button>
                </span>
              ) : (
                <button type="button" className="ghost small" onClick={() => setConfirming(c.id)}>
                  Remove
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
