// The model list of the palette and the model editor: models grouped by
// provider (the text before the first "/"), searchable, the current model's
// group first and models without a provider last.
import type { CatalogSnapshot } from "./catalogCache";

export const OTHER_GROUP = "其他";
export const SEARCH_FROM = 8;

export interface PaletteModel {
  key: string;
  provider: string;
  name?: string;
  variants?: string[];
}

export interface PaletteGroup {
  provider: string;
  current: boolean;
  models: PaletteModel[];
}

export const providerOf = (model: string): string => {
  const at = model.indexOf("/");
  return at > 0 ? model.slice(0, at) : OTHER_GROUP;
};

export const paletteCurrentKey = (current: string | null | undefined): string => (current ?? "").trim();

export function paletteCatalogModels(snapshot: CatalogSnapshot | null): PaletteModel[] {
  if (!snapshot) return [];
  return snapshot.models.map((m) => ({ key: `${m.providerId}/${m.id}`, provider: m.providerId, ...(m.name ? { name: m.name } : {}), ...(m.variants ? { variants: m.variants } : {}) }));
}

export const paletteModelsFromIds = (ids: readonly string[]): PaletteModel[] => ids.map((key) => ({ key, provider: providerOf(key) }));

// The current model is always offered, first in its group.
export function withCurrentModel(models: readonly PaletteModel[], current: string): PaletteModel[] {
  if (!current || models.some((m) => m.key === current)) return [...models];
  return [{ key: current, provider: providerOf(current) }, ...models];
}

export function filterPaletteModels(models: readonly PaletteModel[], query: string): PaletteModel[] {
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  if (words.length === 0) return [...models];
  return models.filter((m) => {
    const hay = `${m.key} ${m.name ?? ""}`.toLowerCase();
    return words.every((w) => hay.includes(w));
  });
}

export function groupPaletteModels(models: readonly PaletteModel[], current: string): PaletteGroup[] {
  const groups = new Map<string, PaletteModel[]>();
  for (const m of models) {
    const list = groups.get(m.provider) ?? [];
    list.push(m);
    groups.set(m.provider, list);
  }
  const currentProvider = current ? providerOf(current) : "";
  const rank = (p: string) => (p === currentProvider ? 0 : p === OTHER_GROUP ? 2 : 1);
  return [...groups.entries()]
    .map(([provider, list]) => ({
      provider,
      current: provider === currentProvider,
      models: [...list.filter((m) => m.key === current), ...list.filter((m) => m.key !== current)],
    }))
    .sort((a, b) => rank(a.provider) - rank(b.provider));
}

export type PaletteView =
  | { status: "loading" }
  | { status: "error"; error: string }
  | { status: "ready"; groups: PaletteGroup[]; matchCount: number; total: number; providerCount: number; currentProvider: string | null; searchable: boolean };

export function paletteView(input: { models: readonly PaletteModel[] | null; current: string; query: string; error?: string | null }): PaletteView {
  if (input.models === null) return input.error ? { status: "error", error: input.error } : { status: "loading" };
  const all = withCurrentModel(input.models, input.current);
  const matches = filterPaletteModels(all, input.query);
  const groups = groupPaletteModels(matches, input.current);
  return {
    status: "ready",
    groups,
    matchCount: matches.length,
    total: all.length,
    providerCount: new Set(all.map((m) => m.provider)).size,
    currentProvider: input.current ? providerOf(input.current) : null,
    searchable: all.length >= SEARCH_FROM,
  };
}

// The variants the catalogue lists for a model: null when the catalogue
// does not know the model at all.
export function paletteVariantChoices(snapshot: CatalogSnapshot | null, model: string): string[] | null {
  if (!snapshot) return null;
  const at = model.indexOf("/");
  if (at <= 0) return null;
  const entry = snapshot.models.find((m) => m.providerId === model.slice(0, at) && m.id === model.slice(at + 1));
  if (!entry) return null;
  return entry.variants ?? [];
}
