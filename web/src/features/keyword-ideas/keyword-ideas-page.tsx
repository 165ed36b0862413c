export interface KeywordIdeasPageProps {
  /** Opens the keyword explorer with this keyword and market filled in. */
  onExplore: (keyword: string, locationCode: number) => void;
}

export function KeywordIdeasPage(_props: KeywordIdeasPageProps) {
  return (
    <section>
      <h1>Keyword ideas</h1>
    </section>
  );
}
