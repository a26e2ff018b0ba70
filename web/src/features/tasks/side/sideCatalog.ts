// The board's full tag catalog (counts, colours, tree) for the scope the
// board is in. The board store keeps only the names; the sidebar and the
// tag manager read the rest from here.
import { useSyncExternalStore } from "react";
import type { TagCatalog } from "#/hub/requirements/tagCatalog";

interface SideCatalogState {
  scope: string;
  catalog: TagCatalog | null;
}

let state: SideCatalogState = { scope: "", catalog: null };
const listeners = new Set<() => void>();

export const sideCatalogState = (): SideCatalogState => state;

export function setSideCatalog(scope: string, catalog: TagCatalog | null): void {
  if (state.scope === scope && state.catalog === catalog) return;
  state = { scope, catalog };
  for (const l of [...listeners]) l();
}

export function subscribeSideCatalog(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// The catalog of this scope; null while another scope's is held.
export function useSideCatalog(scope: string): TagCatalog | null {
  const s = useSyncExternalStore(subscribeSideCatalog, sideCatalogState);
  return s.scope === scope ? s.catalog : null;
}
