import { useCallback, useEffect, useState, type FormEvent } from "react";
import { useMounted } from "../../lib/use-mounted";
import { api } from "../../lib/api";
import type { Workspace, WorkspaceUsage } from "../../types/records";
import { ABSENT, plural } from "../../utils/formats";
import { youtubeDomain, youtubeOrigin } from "../../utils/youtube";

const channelLinkHint =
  `Use the link that starts with ${youtubeDomain}/@… (or paste just the @handle). ` +
  "Old /user/ and /c/ links can't be matched.";

type Mode = { kind: "edit" | "delete"; id: number } | null;

// Lists the workspaces, adds one, edits a name and link in place and deletes
// one after showing what goes with it.
export function WorkspacesPage() {
  const [workspaces, setWorkspaces] = useState<Workspace[]>([]);
  const [name, setName] = useState("");
  const [link, setLink] = useState("");
  const [mode, setMode] = useState<Mode>(null);
  const [error, setError] = useState<string | null>(null);

  const mounted = useMounted();

  const load = useCallback(() => {
    api.listWorkspaces().then(
      (list) => mounted.current && setWorkspaces(list),
      (failure) => mounted.current && setError(String(failure)),
    );
  }, []);

  useEffect(load, [load]);

  async function add(e: FormEvent) {
    e.preventDefault();
    setError(null);
    try {
      await api.createWorkspace(name, link);
    } catch (failure) {
      setError(String(failure));
      return;
    }
    setName("");
    setLink("");
    load();
  }

  const close = (changed: boolean) => {
    setMode(null);
    if (changed) load();
  };

  return (
    <section>
      <h1>Workspaces</h1>
      <p className="muted">One workspace per client or channel. API costs are tracked per workspace.</p>
      <form className="toolbar" onSubmit={add}>
        <input
          type="text"
          value={name}
          placeholder="Client or channel name"
          required
          onChange={(e) => setName(e.target.value)}
        />
        <input
          type="text"
          className="grow"
          value={link}
          placeholder={`Channel link, e.g. ${youtubeDomain}/@yourchannel (optional)`}
          onChange={(e) => setLink(e.target.value)}
        />
        <button type="submit">Add workspace</button>
      </form>
      <p className="hint">{channelLinkHint}</p>
      {error !== null && <p className="error">{error}</p>}
      {workspaces.length === 0 ? (
        <p className="muted">No workspaces yet.</p>
      ) : (
        <table className="table">
          <thead>
            <tr>
              <th>Name</th>
              <th>Channel</th>
              <th>Created</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {workspaces.map((w) => {
              if (mode?.id === w.id && mode.kind === "edit") {
                return <WorkspaceEditRow key={w.id} workspace={w} onDone={close} />;
              }
              if (mode?.id === w.id && mode.kind === "delete") {
                return <WorkspaceDeleteRow key={w.id} workspace={w} onDone={close} />;
              }
              return (
                <tr key={w.id}>
                  <td className="title">{w.name}</td>
                  <td>
                    <div className="mono">{w.channel_url ?? ABSENT}</div>
                    {w.channel_warning !== null && <div className="warn">⚠ {w.channel_warning}</div>}
                  </td>
                  <td>{new Date(w.created_at).toLocaleDateString()}</td>
                  <td className="num">
                    <span className="row-actions">
                      <button
                        type="button"
                        className="ghost small"
                        onClick={() => setMode({ kind: "edit", id: w.id })}
                      >
                        {w.channel_warning !== null ? "Fix link" : "Edit"}
                      </button>
                      <button
                        type="button"
                        className="ghost small danger"
                        onClick={() => setMode({ kind: "delete", id: w.id })}
                      >
                        Delete
                      </button>
                    </span>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </section>
  );
}

interface RowProps {
  workspace: Workspace;
  /** Closes the row; `changed` asks the page to load the list again. */
  onDone: (changed: boolean) => void;
}

function WorkspaceEditRow({ workspace, onDone }: RowProps) {
  const [name, setName] = useState(workspace.name);
  const [link, setLink] = useState(workspace.channel_url ?? "");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // A save that answers after "Cancel" closed the row changes nothing here.
  const open = useMounted();

  async function save(e: FormEvent) {
    e.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await api.updateWorkspace(workspace.id, name, link);
      if (open.current) onDone(true);
    } catch (failure) {
      setError(String(failure));
    } finally {
      setBusy(false);
    }
  }

  return (
    <tr className="detail-row">
      <td colSpan={4}>
        <form className="stack" onSubmit={save}>
          <div className="toolbar tight">
            <input
              type="text"
              value={name}
              placeholder="Workspace name"
              required
              autoFocus
              onChange={(e) => setName(e.target.value)}
            />
            <input
              type="text"
              className="grow"
              value={link}
              placeholder={`${youtubeOrigin}/@yourchannel`}
              onChange={(e) => setLink(e.target.value)}
            />
            <button type="submit" disabled={busy}>
              {busy ? "Saving…" : "Save"}
            </button>
            <button type="button" className="ghost" onClick={() => onDone(false)}>
              Cancel
            </button>
          </div>
          <p className="hint">{channelLinkHint}</p>
          {error !== null && <p className="error">{error}</p>}
        </form>
      </td>
    </tr>
  );
}

const countPhrase = (count: number, noun: string) => `${count} ${plural(count, noun)}`;

function WorkspaceDeleteRow({ workspace, onDone }: RowProps) {
  const [usage, setUsage] = useState<WorkspaceUsage | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    api.workspaceUsage(workspace.id).then(
      (u) => live && setUsage(u),
      (failure) => live && setError(String(failure)),
    );
    return () => {
      live = false;
    };
  }, [workspace.id]);

  async function remove() {
    setBusy(true);
    setError(null);
    try {
      await api.deleteWorkspace(workspace.id);
    } catch (failure) {
      setError(String(failure));
      setBusy(false);
      return;
    }
    onDone(true);
  }

  return (
    <tr className="detail-row">
      <td colSpan={4}>
        <div className="stack">
          <strong>Delete “{workspace.name}”?</strong>
          <p className="hint">
            {usage === null
              ? "Checking what this workspace contains…"
              : `This permanently deletes ${countPhrase(usage.keywords, "keyword")}, ` +
                `${countPhrase(usage.videos, "tracked video")} and ` +
                `${countPhrase(usage.checks, "rank check")} of history. It can't be undone. ` +
                'API costs already spent stay on the API costs page under "No workspace".'}
          </p>
          <div className="toolbar tight">
            <button
              type="button"
              className="danger solid"
              disabled={busy || usage === null}
              onClick={remove}
            >
              {busy ? "Deleting…" : "Delete workspace"}
            </button>
            <button type="button" className="ghost" disabled={busy} onClick={() => onDone(false)}>
              Cancel
            </button>
          </div>
          {error !== null && <p className="error">{error}</p>}
        </div>
      </td>
    </tr>
  );
}
