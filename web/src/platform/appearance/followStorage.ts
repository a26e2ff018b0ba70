import { onDesktopThemeStorageChange, onDesktopThemeStyleStorageChange, onDesktopUiScaleStorageChange } from "./preferences";
import { parseStoredUiScale } from "./scale";
import { theme } from "./theme";
import { uiScaleStore, type UiScaleStore } from "./uiScaleStore";

// Another window changed the theme: apply it here at once, without saving.
export function followDesktopThemeStorage(): () => void {
  const offMode = onDesktopThemeStorageChange((mode) => theme.setThemePreference(mode));
  const offStyle = onDesktopThemeStyleStorageChange((style) => theme.setThemeStyle(style));
  return () => {
    offMode();
    offStyle();
  };
}

// Another window changed the interface scale (or cleared it): apply without saving.
export const followDesktopUiScaleStorage = (store: UiScaleStore = uiScaleStore): (() => void) =>
  onDesktopUiScaleStorageChange((text) => store.setUiScalePrefs(parseStoredUiScale(text)));
