export function WorkspacesPage() {
  return (
    <section>
      <h1>Workspaces</h1>
    </section>
  );
}
