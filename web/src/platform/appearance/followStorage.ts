import { onDesktopThemeStorageChange, onDesktopThemeStyleStorageChange } from "./preferences";
import { theme } from "./theme";

// Another window changed the theme: apply it here at once, without saving.
export function followDesktopThemeStorage(): () => void {
  const offMode = onDesktopThemeStorageChange((mode) => theme.setThemePreference(mode));
  const offStyle = onDesktopThemeStyleStorageChange((style) => theme.setThemeStyle(style));
  return () => {
    offMode();
    offStyle();
  };
}
