export function App() {
  return (
    <main className="app">
      <h1>Korvanta</h1>
    </main>
  );
}
