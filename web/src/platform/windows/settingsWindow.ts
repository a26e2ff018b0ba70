import { t } from "#/i18n/translate";
import { SETTINGS_WINDOW_LABEL } from "./labels";
import { appAddress, openOrFocusWindow } from "./openOrFocus";
import { deferredUnlisten, shellWindowHost, type WindowHost } from "./windowHost";
import "./texts";

// The settings screen's category keys; any other category is ignored.
export const SETTINGS_CATEGORY_KEYS = ["account", "users", "localHub", "appearance", "notifications", "voice", "shortcuts", "about"] as const;
export type SettingsCategoryKey = (typeof SETTINGS_CATEGORY_KEYS)[number];

export const SESSION_CHANGED_EVENT = "ravo-session-changed";
export const SETTINGS_CATEGORY_EVENT = "ravo-settings-category";

export function knownSettingsCategory(value: string | null | undefined): SettingsCategoryKey | null {
  const key = value?.trim() ?? "";
  return (SETTINGS_CATEGORY_KEYS as readonly string[]).includes(key) ? (key as SettingsCategoryKey) : null;
}

const search = () => (globalThis as { location?: { search?: string } }).location?.search ?? "";

export const requestedSettingsWindow = (query: string = search()): boolean => new URLSearchParams(query).get("settings") === "1";
export const requestedSettingsCategory = (query: string = search()): SettingsCategoryKey | null =>
  requestedSettingsWindow(query) ? knownSettingsCategory(new URLSearchParams(query).get("category")) : null;
export function requestedSettingsDetail(query: string = search()): string | null {
  if (!requestedSettingsWindow(query)) return null;
  return new URLSearchParams(query).get("detail")?.trim() || null;
}

// Where the settings screen keeps its view memory; it plugs in here once it
// exists, so that the main window's own settings screen opens the same place.
export interface SettingsViewMemory {
  rememberCategory(key: SettingsCategoryKey): void;
  requestDetail(detail: string): void;
}

const noViewMemory: SettingsViewMemory = { rememberCategory() {}, requestDetail() {} };
let pageViewMemory = noViewMemory;
export const connectSettingsViewMemory = (view: SettingsViewMemory | null) => void (pageViewMemory = view ?? noViewMemory);

export function createSettingsWindow(host: WindowHost, viewMemory: () => SettingsViewMemory = () => pageViewMemory) {
  async function openSettingsWindow(category?: string | null, detail?: string | null): Promise<boolean> {
    if (!host.inShell()) return false;
    const known = knownSettingsCategory(category);
    const wanted = detail?.trim() || undefined;
    if (known) {
      const view = viewMemory();
      view.rememberCategory(known);
      if (wanted) view.requestDetail(wanted);
    }
    try {
      const result = await openOrFocusWindow(host, {
        label: SETTINGS_WINDOW_LABEL,
        options: {
          url: appAddress({ settings: "1", category: known ?? undefined, detail: known ? wanted : undefined }),
          title: t("windows.settings.title"),
          width: 960,
          height: 720,
          minWidth: 720,
          minHeight: 520,
          resizable: true,
          decorations: true,
          focus: true,
        },
      });
      if (result.kind === "focused" && known)
        await host.emit(SETTINGS_CATEGORY_EVENT, wanted ? { category: known, detail: wanted } : { category: known });
      return result.kind === "focused" || result.kind === "created";
    } catch {
      return false;
    }
  }

  // Closes the calling window. A sign-out there awaits notifySessionChanged
  // first: an event emitted by a page that is going away is lost with it.
  async function closeSettingsWindow(): Promise<void> {
    const label = host.ownLabel();
    if (!host.inShell() || !label) return;
    await host.close(label).catch(() => {});
  }

  async function notifySessionChanged(): Promise<void> {
    if (!host.inShell()) return;
    await host.emit(SESSION_CHANGED_EVENT).catch(() => {});
  }

  // Only the main window subscribes: the settings window hears its own emit.
  function listenSessionChanged(handler: () => void): () => void {
    if (!host.inShell()) return () => {};
    return deferredUnlisten(host.listen(SESSION_CHANGED_EVENT, () => handler()).catch(() => {}));
  }

  // Only the settings window subscribes.
  function listenSettingsCategory(handler: (request: { category: SettingsCategoryKey; detail: string | null }) => void): () => void {
    if (!host.inShell()) return () => {};
    return deferredUnlisten(
      host
        .listen<{ category?: unknown; detail?: unknown } | null>(SETTINGS_CATEGORY_EVENT, (value) => {
          const category = knownSettingsCategory(typeof value?.category === "string" ? value.category : null);
          if (category) handler({ category, detail: typeof value?.detail === "string" && value.detail ? value.detail : null });
        })
        .catch(() => {}),
    );
  }

  return { openSettingsWindow, closeSettingsWindow, notifySessionChanged, listenSessionChanged, listenSettingsCategory };
}

export const { openSettingsWindow, closeSettingsWindow, notifySessionChanged, listenSessionChanged, listenSettingsCategory } =
  createSettingsWindow(shellWindowHost);
