export function HelpPage() {
  return (
    <section>
      <h1>Help</h1>
    </section>
  );
}
