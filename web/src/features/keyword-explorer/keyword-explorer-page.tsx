export interface ExplorerPrefill {
  keyword: string;
  locationCode: number;
  /** When the hand-over happened (ms since 1970); each hand-over is a new object. */
  n: number;
}

export interface KeywordExplorerPageProps {
  /** A keyword and market handed over by another page, or null. */
  initial: ExplorerPrefill | null;
}

export function KeywordExplorerPage(_props: KeywordExplorerPageProps) {
  return (
    <section>
      <h1>Keyword explorer</h1>
    </section>
  );
}
