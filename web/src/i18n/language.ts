import { readStored, writeStored } from "#/platform/storage";

export type Language = "zh" | "en";
export type LanguagePreference = Language | "system";
export const LANGUAGE_STORAGE_KEY = "ravo.language.v1";

export const normaliseLanguagePreference = (v: unknown): LanguagePreference => (v === "zh" || v === "en" ? v : "system");

export function languageOfLocale(locale: unknown): Language {
  if (typeof locale !== "string") return "en";
  const l = locale.toLowerCase();
  return l === "zh" || l.startsWith("zh-") || l.startsWith("zh_") ? "zh" : "en";
}

export type LocaleReader = () => string;
const platformLocale: LocaleReader = () => Intl.DateTimeFormat().resolvedOptions().locale;

export class LanguageStore {
  private preference: LanguagePreference;
  private system: Language;
  private changes = 0;
  private persister: ((pref: LanguagePreference) => unknown) | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly readLocale: LocaleReader = platformLocale,
    stored: string | null = readStored(LANGUAGE_STORAGE_KEY),
  ) {
    this.preference = normaliseLanguagePreference(stored);
    this.system = this.readSystem();
  }

  private readSystem(): Language {
    try {
      return languageOfLocale(this.readLocale());
    } catch {
      return "en";
    }
  }

  get pref(): LanguagePreference {
    return this.preference;
  }

  get language(): Language {
    return this.preference === "system" ? this.system : this.preference;
  }

  snapshot(): string {
    return `${this.preference}:${this.language}`;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private notify(): void {
    for (const l of [...this.listeners]) l();
  }

  set(pref: unknown): void {
    this.preference = normaliseLanguagePreference(pref);
    this.changes++;
    writeStored(LANGUAGE_STORAGE_KEY, this.preference);
    try {
      void Promise.resolve(this.persister?.(this.preference)).catch(() => {});
    } catch {
      // A failing persister keeps the choice in this page.
    }
    this.notify();
  }

  // The value another window stored: applied, not written back.
  accept(value: string | null): void {
    const before = this.snapshot();
    this.preference = normaliseLanguagePreference(value);
    if (this.snapshot() !== before) this.notify();
  }

  async hydrate(loader: () => Promise<unknown> | unknown, persister?: (pref: LanguagePreference) => unknown): Promise<void> {
    this.persister = persister ?? null;
    const at = this.changes;
    let value: unknown;
    try {
      value = await loader();
    } catch {
      value = undefined;
    }
    if (value === undefined || value === null || this.changes !== at) return;
    const before = this.snapshot();
    this.preference = normaliseLanguagePreference(value);
    if (this.snapshot() !== before) this.notify();
  }

  refreshSystem(): void {
    const before = this.snapshot();
    this.system = this.readSystem();
    if (this.snapshot() !== before) this.notify();
  }
}

export const languageStore = new LanguageStore();

let runtimeInstalled = false;
export function installLanguageRuntime(win: Window | undefined = (globalThis as { window?: Window }).window): void {
  if (runtimeInstalled || !win) return;
  runtimeInstalled = true;
  const refresh = () => languageStore.refreshSystem();
  refresh();
  win.addEventListener("languagechange", refresh);
  win.addEventListener("focus", refresh);
  win.document?.addEventListener("visibilitychange", () => {
    if (win.document.visibilityState === "visible") refresh();
  });
  win.addEventListener("storage", (e: StorageEvent) => {
    if (e.key === LANGUAGE_STORAGE_KEY || e.key === null) languageStore.accept(e.newValue);
  });
}
