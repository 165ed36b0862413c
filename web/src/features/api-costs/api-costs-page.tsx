export function ApiCostsPage() {
  return (
    <section>
      <h1>API costs</h1>
    </section>
  );
}
