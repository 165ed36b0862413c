import { useEffect, useState } from "react";
import { useMounted } from "../../lib/use-mounted";
import { api } from "../../lib/api";
import { openUrl } from "../../lib/bridge";
import { siteDomain, siteOrigin, supportEmail } from "../../utils/maker";
import { youtubeDomain } from "../../utils/youtube";

export const quickAnswers: ReadonlyArray<{ question: string; answer: string }> = [
  {
    question: 'A rank check says "Waiting for results"',
    answer:
      "Standard checks are queued at DataForSEO and usually finish within a few minutes. " +
      "Korvanta collects them while it's open (also from the menu bar). If you need results " +
      "right away, use Live, which costs more.",
  },
  {
    question: "My video isn't recognized as mine",
    answer:
      `Open Workspaces and set the channel link in the form ${youtubeDomain}/@yourchannel ` +
      "(or paste just the @handle). Old /user/ and /c/ links can't be matched. You can also " +
      "add single videos under Tracked videos in the Rank tracker.",
  },
  {
    question: "Where do I see what I've spent?",
    answer:
      "The API costs page shows every call's real cost, by service and by workspace. Your " +
      "DataForSEO balance is under Setup → Refresh balance.",
  },
];

const sitePages: ReadonlyArray<{ label: string; path: string }> = [
  { label: `Questions on ${siteDomain}`, path: "/#faq" },
  { label: "Terms", path: "/terms" },
  { label: "Privacy", path: "/privacy" },
];

const copiedFor = 1500;

/** The ready e-mail to support, with the diagnostics report in its body. */
export function supportMailLink(diagnostics: string): string {
  const body = [
    "Hi Korvanta team,",
    "",
    "[Describe what happened and what you expected]",
    "",
    "---",
    diagnostics,
  ].join("\n");
  return (
    `mailto:${supportEmail}?subject=${encodeURIComponent("Korvanta support")}` +
    `&body=${encodeURIComponent(`${body}\n`)}`
  );
}

// Reaches the maker's support: the diagnostics report to copy or to send by
// e-mail, a few quick answers and the maker's web pages.
export function HelpPage() {
  const [diagnostics, setDiagnostics] = useState("");
  const [copied, setCopied] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const mounted = useMounted();
  useEffect(() => {
    api.diagnostics().then(
      (text) => mounted.current && setDiagnostics(text ?? ""),
      (failure) => mounted.current && setError(String(failure)),
    );
  }, []);

  async function copy() {
    try {
      await navigator.clipboard.writeText(diagnostics);
    } catch {
      if (mounted.current) setError("Couldn't copy. Select the text below and copy it instead.");
      return;
    }
    if (!mounted.current) return;
    setCopied(true);
    setTimeout(() => mounted.current && setCopied(false), copiedFor);
  }

  function email() {
    openUrl(supportMailLink(diagnostics)).catch(() => {
      if (!mounted.current) return;
      setError(
        `Couldn't open your email app. Write to ${supportEmail} and paste the details below.`,
      );
    });
  }

  function openSitePage(path: string) {
    openUrl(siteOrigin + path).catch((failure) => mounted.current && setError(String(failure)));
  }

  const ready = diagnostics !== "";

  return (
    <section className="stack">
      <div>
        <h1>Help</h1>
        <p className="muted">Answers to common questions, and how to reach us.</p>
      </div>
      <div className="card stack">
        <h2>Contact support</h2>
        <p>
          Email <strong className="selectable">{supportEmail}</strong>. Include the details below so
          we can help faster; they never contain your API keys, keywords or channels.
        </p>
        <div className="row">
          <button type="button" disabled={!ready} onClick={email}>
            Email support
          </button>
          <button type="button" className="ghost" disabled={!ready} onClick={() => void copy()}>
            {copied ? "Copied" : "Copy details"}
          </button>
        </div>
        {ready && <pre className="diag selectable">{diagnostics}</pre>}
        {error !== null && <p className="error">{error}</p>}
      </div>
      <div className="card">
        <h2>Quick answers</h2>
        <div className="answers">
          {quickAnswers.map((item) => (
            <details key={item.question}>
              <summary>{item.question}</summary>
              <p className="muted">{item.answer}</p>
            </details>
          ))}
        </div>
      </div>
      <div className="card">
        <h2>More</h2>
        <div className="row">
          {sitePages.map((page) => (
            <button
              key={page.path}
              type="button"
              className="ghost"
              onClick={() => openSitePage(page.path)}
            >
              {page.label}
            </button>
          ))}
        </div>
      </div>
    </section>
  );
}
