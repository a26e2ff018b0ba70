export function App() {
  return <h1>Ravo</h1>;
}
