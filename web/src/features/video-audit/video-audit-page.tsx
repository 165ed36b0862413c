export function VideoAuditPage() {
  return (
    <section>
      <h1>Video audit</h1>
    </section>
  );
}
