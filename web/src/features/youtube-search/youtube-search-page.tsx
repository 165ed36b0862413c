export function YoutubeSearchPage() {
  return (
    <section>
      <h1>YouTube search</h1>
    </section>
  );
}
