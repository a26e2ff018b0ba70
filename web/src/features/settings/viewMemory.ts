// Where the settings screen of this window was: the category, its scroll
// position, the open page, and a detail page asked for from outside (the
// address, another window's event, a banner) that waits until the page takes
// it. Module state, so the screen finds it again after an unmount (a
// StrictMode double mount, a trip to another screen of the main window).
import { connectSettingsViewMemory, type SettingsCategoryKey } from "#/platform/windows/settingsWindow";
import { isSettingsDetail, SETTINGS_DETAIL_PARENT, type SettingsDetail } from "./catalog";

export interface SettingsView {
  category: SettingsCategoryKey;
  scrollY: number;
  // The category opened as a page of its own (the narrow layout).
  page: SettingsCategoryKey | null;
  // The detail page shown, once taken.
  detail: SettingsDetail | null;
  pendingDetail: SettingsDetail | null;
  // The hidden diagnostics switch, once revealed.
  revealed: boolean;
}

export const INITIAL_SETTINGS_VIEW: SettingsView = {
  category: "account",
  scrollY: 0,
  page: null,
  detail: null,
  pendingDetail: null,
  revealed: false,
};

// --- the rules, on plain values ---

export function withCategory(view: SettingsView, key: SettingsCategoryKey): SettingsView {
  return { ...view, category: key, page: key, scrollY: key === view.category ? view.scrollY : 0, detail: null };
}

// A detail selects its parent and waits; an unknown name changes nothing.
export function withRequestedDetail(view: SettingsView, detail: string): SettingsView {
  if (!isSettingsDetail(detail)) return view;
  return { ...withCategory(view, SETTINGS_DETAIL_PARENT[detail].parent), pendingDetail: detail };
}

// The page takes the pending detail and shows it.
export const withDetailTaken = (view: SettingsView): SettingsView =>
  view.pendingDetail ? { ...view, detail: view.pendingDetail, pendingDetail: null } : view;

export type BackTarget = "detail" | "page" | "none";

// What back (or Escape) leaves: an open detail of the page first, then the
// page itself.
export function settingsBackTarget(page: string | null, detail: string | null): BackTarget {
  if (!page) return "none";
  if (detail && isSettingsDetail(detail) && SETTINGS_DETAIL_PARENT[detail].parent === page) return "detail";
  return "page";
}

export function withBack(view: SettingsView): SettingsView {
  switch (settingsBackTarget(view.page, view.detail)) {
    case "detail":
      return { ...view, detail: null };
    case "page":
      return { ...view, page: null, detail: null };
    default:
      return view;
  }
}

export function settingsDetailFromQuery(query: string): SettingsDetail | null {
  const value = new URLSearchParams(query).get("detail")?.trim() ?? "";
  return isSettingsDetail(value) ? value : null;
}

// --- this window's memory ---

let view: SettingsView = INITIAL_SETTINGS_VIEW;
const listeners = new Set<() => void>();

function set(next: SettingsView): void {
  if (next === view) return;
  view = next;
  for (const l of [...listeners]) l();
}

export const rememberedSettingsView = (): SettingsView => view;
export const subscribeSettingsView = (l: () => void): (() => void) => {
  listeners.add(l);
  return () => listeners.delete(l);
};

export const rememberSettingsCategory = (key: SettingsCategoryKey) => set(withCategory(view, key));
export const requestSettingsDetail = (detail: string) => set(withRequestedDetail(view, detail));
export const peekPendingSettingsDetail = (): SettingsDetail | null => view.pendingDetail;
export const clearPendingSettingsDetail = () => set(withDetailTaken(view));
export const openSettingsDetail = (detail: SettingsDetail) => set({ ...view, page: SETTINGS_DETAIL_PARENT[detail].parent, detail });
export const closeSettingsPage = () => set(withBack(view));
export const closeAllSettingsPages = () => set({ ...view, page: null, detail: null });
export const rememberSettingsScroll = (y: number) => void (view = { ...view, scrollY: y });
export const revealPooledHttpSwitch = () => set({ ...view, revealed: true });

// The window's requests (its address, then each event) are numbered; each is
// applied once per page, however often the screen mounts (StrictMode, a
// theme change that rebuilds the window's view).
let appliedRequest = -1;
export function takeSettingsRequest(generation: number): boolean {
  if (generation <= appliedRequest) return false;
  appliedRequest = generation;
  return true;
}

// For tests: a fresh window.
export function resetSettingsView(): void {
  appliedRequest = -1;
  set(INITIAL_SETTINGS_VIEW);
}

// The settings window opener of this page records here too, so that the
// main window's own settings screen opens where it was asked to.
connectSettingsViewMemory({ rememberCategory: rememberSettingsCategory, requestDetail: requestSettingsDetail });
