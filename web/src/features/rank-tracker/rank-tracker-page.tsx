import type { PageId } from "../../app/nav";

export interface RankTrackerPageProps {
  /** Switches the shell to another page (the getting-started card's links). */
  onGoTo: (page: PageId) => void;
}

export function RankTrackerPage(_props: RankTrackerPageProps) {
  return (
    <section>
      <h1>Rank tracker</h1>
    </section>
  );
}
