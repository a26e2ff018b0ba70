import { isDesktopShell } from "#/platform/isDesktopShell";
import { ListenerSet } from "#/platform/listenerSet";
import { loadThemeMode, loadThemeStyle } from "./preferences";
import { resolvePalette, THEME_STYLE_IDS, type Palette, type ThemeMode, type ThemeStyle } from "./palettes";

export const THEME_PREFERENCES = ["light", "dark", "system"] as const;
export type ThemePreference = (typeof THEME_PREFERENCES)[number];
export type SystemScheme = ThemeMode | "unknown";
export const DEFAULT_THEME_PREFERENCE: ThemePreference = "system";
export const DEFAULT_THEME_STYLE: ThemeStyle = "warm-glow";
export const FALLBACK_SYSTEM_MODE: ThemeMode = "dark";

export const parseStoredThemePreference = (v: unknown): ThemePreference =>
  (THEME_PREFERENCES as readonly unknown[]).includes(v) ? (v as ThemePreference) : DEFAULT_THEME_PREFERENCE;
export const parseStoredThemeStyle = (v: unknown): ThemeStyle =>
  (THEME_STYLE_IDS as readonly unknown[]).includes(v) ? (v as ThemeStyle) : DEFAULT_THEME_STYLE;

const MODE_LABEL: Record<ThemeMode, [string, string]> = { light: ["浅色", "Light"], dark: ["深色", "Dark"] };

export function themePreferenceSummary(pref: ThemePreference, mode: ThemeMode, language: "zh" | "en" = "zh"): string {
  const zh = language === "zh";
  if (pref === "system") return zh ? `跟随系统（当前：${MODE_LABEL[mode][0]}）` : `Follow system (currently ${MODE_LABEL[mode][1]})`;
  return MODE_LABEL[pref][zh ? 0 : 1];
}

export function systemSchemeOf(win: { matchMedia?: (q: string) => MediaQueryList } | undefined): SystemScheme {
  try {
    if (!win?.matchMedia) return "unknown";
    return win.matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light";
  } catch {
    return "unknown";
  }
}

export class ThemeStore {
  private preference: ThemePreference;
  private style: ThemeStyle;
  private system: SystemScheme;
  private mode: ThemeMode;
  private appliedStyle: ThemeStyle;
  readonly colors: Palette;
  private readonly modeListeners = new ListenerSet<[ThemeMode]>();
  private readonly prefListeners = new ListenerSet<[ThemePreference]>();

  constructor(stored: { mode: string | null; style: string | null }, system: SystemScheme) {
    this.preference = parseStoredThemePreference(stored.mode);
    this.style = parseStoredThemeStyle(stored.style);
    this.system = system;
    this.mode = this.effective();
    this.appliedStyle = this.style;
    this.colors = resolvePalette(this.mode, this.style);
  }

  private effective(): ThemeMode {
    if (this.preference !== "system") return this.preference;
    return this.system === "unknown" ? FALLBACK_SYSTEM_MODE : this.system;
  }

  themeMode = (): ThemeMode => this.mode;
  themeStyle = (): ThemeStyle => this.style;
  themePreference = (): ThemePreference => this.preference;
  themeVisualKey = (): string => `${this.mode}:${this.style}`;

  private recompute(): void {
    const mode = this.effective();
    if (mode !== this.mode || this.style !== this.appliedStyle) {
      this.mode = mode;
      this.appliedStyle = this.style;
      Object.assign(this.colors, resolvePalette(mode, this.style));
      this.modeListeners.notify(mode);
    }
    this.prefListeners.notify(this.preference);
  }

  setThemePreference = (pref: unknown): void => {
    this.preference = parseStoredThemePreference(pref);
    this.recompute();
  };

  setThemeStyle = (style: unknown): void => {
    this.style = parseStoredThemeStyle(style);
    this.recompute();
  };

  setSystemColorScheme = (scheme: SystemScheme): void => {
    this.system = scheme;
    this.recompute();
  };

  onThemeChange = (l: (mode: ThemeMode) => void): (() => void) => this.modeListeners.add(l);

  onThemePreferenceChange = (l: (pref: ThemePreference) => void): (() => void) => this.prefListeners.add(l);
}

const pageWindow = (globalThis as { window?: Window }).window;
export const theme = new ThemeStore(
  isDesktopShell() ? { mode: loadThemeMode(), style: loadThemeStyle() } : { mode: null, style: loadThemeStyle() },
  systemSchemeOf(pageWindow),
);

export function statusColor(status: "running" | "failed" | "blocked" | "rest" | string, online = true): string {
  const c = theme.colors;
  if (!online) return c.rest;
  return status === "running" || status === "failed" || status === "blocked" ? c[status] : c.rest;
}
