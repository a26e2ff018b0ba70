import { isDesktopShell } from "#/platform/isDesktopShell";
import { installWebScrollbarThemeOn } from "./scrollbar";
import { theme } from "./theme";

export function installWebScrollbarTheme(doc: Document = document): () => void {
  return installWebScrollbarThemeOn(
    doc,
    () => ({ mode: theme.themeMode(), colors: theme.colors }),
    (write) => theme.onThemeChange(() => write()),
    isDesktopShell(),
  );
}
