// The controls and texts that the research pages share: the country choice,
// the workspace choice and its state, the workspace that keywords go into, and a clipboard
// write. The cost suffix of a paid button is `costSuffix` in utils/formats.

import { useEffect, useState } from "react";
import { api } from "../lib/api";
import { useMounted } from "../lib/use-mounted";
import type { Workspace } from "../types/records";
import { countries } from "../utils/lists";

export const NO_WORKSPACE_FOR_TRACKING = "Create a workspace first (Workspaces page).";

/** A select of `countries`; the value is the position in the list. */
export function CountryChoice({
  value,
  onChange,
}: {
  value: number;
  onChange: (index: number) => void;
}) {
  return (
    <select aria-label="Country" value={value} onChange={(e) => onChange(Number(e.target.value))}>
      {countries.map((c, i) => (
        <option key={c.code} value={i}>
          {c.label}
        </option>
      ))}
    </select>
  );
}

/** A select of "No workspace" and the workspaces in the order received. */
export function WorkspaceChoice({
  workspaces,
  value,
  onChange,
}: {
  workspaces: readonly Workspace[];
  value: number | null;
  onChange: (id: number | null) => void;
}) {
  return (
    <select
      aria-label="Workspace"
      value={value ?? ""}
      onChange={(e) => onChange(e.target.value === "" ? null : Number(e.target.value))}
    >
      <option value="">No workspace</option>
      {workspaces.map((w) => (
        <option key={w.id} value={w.id}>
          {w.name}
        </option>
      ))}
    </select>
  );
}

/** The chosen workspace, else the first one; null when there is none. */
export function trackingWorkspace(
  workspaces: readonly Workspace[],
  choice: number | null,
): Workspace | null {
  if (choice !== null) {
    const chosen = workspaces.find((w) => w.id === choice);
    if (chosen) return chosen;
  }
  return workspaces.length > 0 ? workspaces[0] : null;
}

/** Writes a text to the system clipboard; rejects when the web view refuses. */
export function copyText(text: string): Promise<void> {
  // Without a clipboard interface the write fails like a refused one.
  return Promise.resolve().then(() => navigator.clipboard.writeText(text));
}

/**
 * A page's workspace choice: the workspaces, loaded when the page opens (a failure
 * leaves the choice empty), and the one chosen, none at first.
 */
export function useWorkspaceChoice() {
  const mounted = useMounted();
  const [workspaces, setWorkspaces] = useState<Workspace[]>([]);
  const [workspaceId, setWorkspaceId] = useState<number | null>(null);
  useEffect(() => {
    api.listWorkspaces().then(
      (rows) => mounted.current && setWorkspaces(rows),
      () => undefined,
    );
  }, []);
  return { workspaces, workspaceId, setWorkspaceId };
}
