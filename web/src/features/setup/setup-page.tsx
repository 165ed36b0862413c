export interface SetupPageProps {
  /** True when the page is the first-run card shown alone in the window. */
  firstRun?: boolean;
  /** Called when the user continues after a successful connection test. */
  onConnected: () => void;
  /** Called after the saved login has been removed (only in the shell). */
  onDisconnected?: () => void;
}

export function SetupPage({ firstRun = false }: SetupPageProps) {
  return (
    <section>
      <h1>{firstRun ? "Welcome to Korvanta" : "Setup"}</h1>
    </section>
  );
}
