import { useEffect, useState, type FormEvent } from "react";
import { api } from "../../lib/api";
import type { ConnectionTestResult } from "../../types/records";
import { formatMoney } from "../../utils/formats";
import { readLastSeenVersion } from "../updates/whats-new-card";
import { AnthropicKeyCard } from "./anthropic-key-card";
import { BackgroundChecksCard } from "./background-checks-card";
import { BackupCard } from "./backup-card";
import { UpdatesCard } from "./updates-card";

export interface SetupPageProps {
  /** True when the page is the first-run card shown alone in the window. */
  firstRun?: boolean;
  /** Called when the user continues after a successful connection test. */
  onConnected: () => void;
  /** Called after the saved login has been removed (only in the shell). */
  onDisconnected?: () => void;
}

// The DataForSEO connection: save and test a login, check or refresh the
// balance, remove the saved login. In the shell the program's other settings
// follow, each card on its own. The page keeps nothing between visits.
export function SetupPage({ firstRun = false, onConnected, onDisconnected }: SetupPageProps) {
  const [login, setLogin] = useState("");
  const [password, setPassword] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<ConnectionTestResult | null>(null);

  // On a fresh database the first-run card records the running version as
  // soon as it shows, before the connection test or anything else books the
  // first paid request, so that request does not read as data of an earlier
  // version and the shell announces no update. A failure here is the
  // what's-new card's to handle and keeps no one from connecting.
  useEffect(() => {
    if (firstRun) void readLastSeenVersion().catch(() => undefined);
  }, [firstRun]);

  async function connect(e: FormEvent) {
    e.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await api.saveCredentials(login, password);
      const tested = await api.testConnection();
      setResult(tested);
      setPassword("");
    } catch (failure) {
      // A login that does not work is not kept, nor is one saved before.
      await api.clearCredentials().catch(() => undefined);
      setError(String(failure));
    } finally {
      setBusy(false);
    }
  }

  async function check() {
    setBusy(true);
    setError(null);
    try {
      setResult(await api.testConnection());
    } catch (failure) {
      setError(String(failure));
    } finally {
      setBusy(false);
    }
  }

  function removeLogin() {
    api.clearCredentials().then(
      () => {
        setResult(null);
        onDisconnected?.();
      },
      () => undefined,
    );
  }

  return (
    <>
      <section className="card narrow">
        <h1>{firstRun ? "Welcome to Korvanta" : "Setup"}</h1>
        <p className="muted">
          Korvanta uses your own DataForSEO account, so you pay their API price directly. Your login
          is stored in this computer's keychain, never in Korvanta's database.
        </p>
        {result ? (
          <div className="success">
            <div>
              <strong>Connected as {result.login}</strong>
            </div>
            <div>Balance: {formatMoney(result.balance_usd)}</div>
            <div className="row">
              <button type="button" onClick={onConnected}>
                Continue
              </button>
              <button type="button" className="ghost" disabled={busy} onClick={check}>
                Refresh balance
              </button>
            </div>
          </div>
        ) : (
          <form className="stack" onSubmit={connect}>
            <label>
              DataForSEO API login
              <input
                type="text"
                value={login}
                placeholder="you@example.com"
                autoComplete="off"
                required
                onChange={(e) => setLogin(e.target.value)}
              />
            </label>
            <label>
              DataForSEO API password
              <input
                type="password"
                value={password}
                autoComplete="off"
                required
                onChange={(e) => setPassword(e.target.value)}
              />
            </label>
            <p className="hint">
              Find these in your DataForSEO dashboard under API Access. The API password is
              different from your website password.
            </p>
            <button type="submit" disabled={busy}>
              {busy ? "Testing…" : "Connect & test"}
            </button>
          </form>
        )}
        {error !== null && <p className="error">{error}</p>}
        {!firstRun && (
          <div className="stack top-gap">
            {!result && (
              <button type="button" className="ghost" disabled={busy} onClick={check}>
                Check current connection
              </button>
            )}
            <button type="button" className="danger ghost" onClick={removeLogin}>
              Remove saved login
            </button>
          </div>
        )}
      </section>
      {!firstRun && (
        <>
          <AnthropicKeyCard />
          <BackgroundChecksCard />
          <BackupCard />
          <UpdatesCard />
        </>
      )}
    </>
  );
}
