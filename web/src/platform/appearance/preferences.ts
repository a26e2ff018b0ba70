import { isDesktopShell } from "#/platform/isDesktopShell";
import { readStored, writeStored } from "#/platform/storage";

export const THEME_MODE_KEY = "theme_mode_v1";
export const THEME_STYLE_KEY = "theme_style_v1";
export const UI_SCALE_KEY = "ui_scale_v1";

// Theme mode and interface scale are kept only by desktop windows (which
// share them); the style is kept everywhere.
export const saveThemeMode = (mode: string) => void (isDesktopShell() && writeStored(THEME_MODE_KEY, mode));
export const loadThemeMode = (): string | null => (isDesktopShell() ? readStored(THEME_MODE_KEY) : null);
export const saveThemeStyle = (style: string) => void writeStored(THEME_STYLE_KEY, style);
export const loadThemeStyle = (): string | null => readStored(THEME_STYLE_KEY);
export const saveUiScaleText = (text: string) => void (isDesktopShell() && writeStored(UI_SCALE_KEY, text));
export const loadUiScaleText = (): string | null => (isDesktopShell() ? readStored(UI_SCALE_KEY) : null);

type StorageTarget = Pick<Window, "addEventListener" | "removeEventListener">;
const pageWindow = (): StorageTarget | undefined => (globalThis as { window?: StorageTarget }).window;

export function onStorageKey(
  key: string,
  handler: (value: string | null) => void,
  { allowEmpty = false, desktopOnly = true, target = pageWindow() }: { allowEmpty?: boolean; desktopOnly?: boolean; target?: StorageTarget } = {},
): () => void {
  if (!target || (desktopOnly && !isDesktopShell())) return () => {};
  const listener = (e: Event) => {
    const event = e as StorageEvent;
    if (event.key !== key) return;
    if (!allowEmpty && !event.newValue) return;
    handler(event.newValue);
  };
  target.addEventListener("storage", listener);
  return () => target.removeEventListener("storage", listener);
}

export const onDesktopThemeStorageChange = (h: (v: string) => void) => onStorageKey(THEME_MODE_KEY, (v) => h(v as string));
export const onDesktopThemeStyleStorageChange = (h: (v: string) => void) => onStorageKey(THEME_STYLE_KEY, (v) => h(v as string));
export const onDesktopUiScaleStorageChange = (h: (v: string | null) => void) => onStorageKey(UI_SCALE_KEY, h, { allowEmpty: true });
