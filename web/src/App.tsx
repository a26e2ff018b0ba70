import { windowRole } from "./windowRole";

// Placeholder root until the window roles have their views: names the role
// this window was opened for.
export function App() {
  return <h1 data-window-role={windowRole(location.search)}>Ravo: {windowRole(location.search)}</h1>;
}
