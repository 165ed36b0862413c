// A checklist of what rank tracking needs, read from the whole store; each
// open step has a button that leads to where it is done.

import { useEffect, useState } from "react";
import type { PageId } from "../../app/nav";
import { api } from "../../lib/api";
import type { OnboardingStatus } from "../../types/records";

type StepField = Exclude<keyof OnboardingStatus, "dismissed">;

interface Step {
  field: StepField;
  title: string;
  hint: string;
  button: string;
  action: { page: PageId } | { scrollTo: string };
  counted: boolean;
}

const steps: readonly Step[] = [
  {
    field: "connected",
    title: "Connect DataForSEO",
    hint: "Your API login, so Korvanta can fetch YouTube results.",
    button: "Setup",
    action: { page: "setup" },
    counted: true,
  },
  {
    field: "workspace",
    title: "Create a workspace",
    hint: "One per channel or client.",
    button: "Workspaces",
    action: { page: "workspaces" },
    counted: true,
  },
  {
    field: "channel",
    title: "Add your channel link",
    hint: "Then every video from your channel is recognized as yours.",
    button: "Workspaces",
    action: { page: "workspaces" },
    counted: true,
  },
  {
    field: "keywords",
    title: "Add keywords to track",
    hint: "The searches you want your videos to show up for.",
    button: "Add keywords",
    action: { scrollTo: "add-keywords" },
    counted: true,
  },
  {
    field: "checked",
    title: "Run your first rank check",
    hint: "Standard is cheapest; results arrive within minutes.",
    button: "Check all",
    action: { scrollTo: "check-all" },
    counted: true,
  },
  {
    field: "competitor",
    title: "Add a competitor channel",
    hint: "See where a rival ranks on the same keywords.",
    button: "Competitors",
    action: { scrollTo: "competitor-channels" },
    counted: false,
  },
];

/** Scrolls the element with this id smoothly to the middle of the view; nothing when absent. */
export function scrollToElement(id: string): void {
  document.getElementById(id)?.scrollIntoView({ behavior: "smooth", block: "center" });
}

export interface GettingStartedCardProps {
  /** Any value; a change reads the status again. */
  refreshKey: string;
  onGoTo: (page: PageId) => void;
}

export function GettingStartedCard({ refreshKey, onGoTo }: GettingStartedCardProps) {
  const [status, setStatus] = useState<OnboardingStatus | null>(null);

  useEffect(() => {
    let live = true;
    api.onboardingStatus().then(
      (reply) => live && setStatus(reply),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [refreshKey]);

  if (status === null || status.dismissed || steps.every((s) => status[s.field])) return null;

  const counted = steps.filter((s) => s.counted);
  const done = counted.filter((s) => status[s.field]).length;

  async function hide() {
    await api.dismissOnboarding().catch(() => undefined);
    setStatus((held) => (held ? { ...held, dismissed: true } : held));
  }

  function run(step: Step) {
    if ("page" in step.action) onGoTo(step.action.page);
    else scrollToElement(step.action.scrollTo);
  }

  return (
    <div className="card getting-started">
      <div className="row-between">
        <div>
          <h2>Getting started</h2>
          <p className="hint">
            {done} of {counted.length} steps done
          </p>
        </div>
        <button type="button" className="ghost small" onClick={hide}>
          Hide
        </button>
      </div>
      <div className="progress">
        <i style={{ width: `${(done / counted.length) * 100}%` }} />
      </div>
      <ol className="steps-list">
        {steps.map((step) => {
          const isDone = status[step.field];
          return (
            <li key={step.field} className={isDone ? "done" : undefined}>
              <span className="check" aria-label={isDone ? "done" : "not done"}>
                {isDone ? "✓" : ""}
              </span>
              <div className="grow">
                <strong>{step.title}</strong>
                {!step.counted && <span className="hint"> · optional</span>}
                {!isDone && <div className="hint">{step.hint}</div>}
              </div>
              {!isDone && (
                <button type="button" className="ghost small" onClick={() => run(step)}>
                  {step.button}
                </button>
              )}
            </li>
          );
        })}
      </ol>
    </div>
  );
}
