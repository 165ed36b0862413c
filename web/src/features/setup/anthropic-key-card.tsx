import { useEffect, useState, type FormEvent } from "react";
import { useMounted } from "../../lib/use-mounted";
import { api } from "../../lib/api";

const anthropicApiHost = "api.anthropic.com";
const anthropicConsoleHost = "console.anthropic.com";
const anthropicKeyPrefix = "sk-ant-";

// Adds, checks and removes the Anthropic API key that AI suggestions need.
// Saving tries the key first, so a saved key is one that works.
export function AnthropicKeyCard() {
  // null until has_anthropic_key answers.
  const [saved, setSaved] = useState<boolean | null>(null);
  const [key, setKey] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [justSaved, setJustSaved] = useState(false);

  const mounted = useMounted();
  useEffect(() => {
    api.hasAnthropicKey().then(
      (has) => mounted.current && setSaved(has === true),
      () => mounted.current && setSaved(false),
    );
  }, []);

  async function save(e: FormEvent) {
    e.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await api.saveAnthropicKey(key);
      if (!mounted.current) return;
      setKey("");
      setSaved(true);
      setJustSaved(true);
    } catch (failure) {
      if (mounted.current) setError(String(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  }

  async function remove() {
    setError(null);
    try {
      await api.clearAnthropicKey();
    } catch (failure) {
      if (mounted.current) setError(String(failure));
    }
    if (!mounted.current) return;
    setSaved(false);
    setJustSaved(false);
  }

  return (
    <section className="card narrow top-gap">
      <h2>AI suggestions (optional)</h2>
      <p className="muted">
        Video audits can suggest better titles, descriptions and tags using Claude. Add your own
        Anthropic API key; you pay Anthropic directly (usually a few cents per suggestion). The key
        is stored in this computer's keychain and only sent to {anthropicApiHost}.
      </p>
      {saved === true ? (
        <div className="stack">
          <p className="success">
            {justSaved ? "Key saved and working." : "An Anthropic API key is saved."}
          </p>
          <button type="button" className="danger ghost" onClick={() => void remove()}>
            Remove key
          </button>
        </div>
      ) : (
        <form className="stack" onSubmit={save}>
          <label>
            Anthropic API key
            <input
              type="password"
              value={key}
              placeholder={`${anthropicKeyPrefix}…`}
              autoComplete="off"
              required
              onChange={(e) => setKey(e.target.value)}
            />
          </label>
          <p className="hint">Create one at {anthropicConsoleHost} → API Keys.</p>
          <button type="submit" disabled={busy}>
            {busy ? "Checking…" : "Save & test key"}
          </button>
        </form>
      )}
      {error !== null && <p className="error">{error}</p>}
    </section>
  );
}
