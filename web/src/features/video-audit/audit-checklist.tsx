// The audit's checks, grouped by topic in a fixed order and worst first
// within each group.

import type { Check, CheckStatus } from "../../types/records";

export const groupOrder = ["Title", "Description", "Tags", "Captions", "Engagement"] as const;

const statusRank: Record<CheckStatus, number> = { fail: 0, warn: 1, pass: 2, info: 3 };
const statusMarks: Record<CheckStatus, string> = { fail: "✕", warn: "!", pass: "✓", info: "i" };

export interface CheckGroup {
  name: string;
  checks: Check[];
}

/** The shown groups in their order, each sorted by status; empty and unknown groups are left out. */
export function groupChecks(checks: readonly Check[]): CheckGroup[] {
  return groupOrder
    .map((name) => ({
      name,
      // A stable sort keeps the audit's order among checks of equal status.
      checks: checks
        .filter((c) => c.group === name && c.status in statusRank)
        .sort((a, b) => statusRank[a.status] - statusRank[b.status]),
    }))
    .filter((g) => g.checks.length > 0);
}

/** How many checks failed or warned. */
export function thingsToImprove(checks: readonly Check[]): number {
  return checks.filter((c) => c.status === "fail" || c.status === "warn").length;
}

export function AuditChecklist({ checks }: { checks: readonly Check[] }) {
  return (
    <div className="checks">
      {groupChecks(checks).map((group) => (
        <div className="card" key={group.name}>
          <h2>{group.name}</h2>
          <ul className="checklist">
            {group.checks.map((check) => (
              <li key={check.id} className={check.status}>
                <span className="icon" aria-label={check.status}>
                  {statusMarks[check.status]}
                </span>
                <div>
                  <strong>{check.title}</strong>
                  <div className="hint">{check.detail}</div>
                </div>
              </li>
            ))}
          </ul>
        </div>
      ))}
    </div>
  );
}
