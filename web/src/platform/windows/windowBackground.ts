import { resolvePalette, type ThemeMode, type ThemeStyle } from "#/platform/appearance/palettes";
import { loadThemeStyle } from "#/platform/appearance/preferences";
import { parseStoredThemeStyle } from "#/platform/appearance/theme";
import { DARK_BACKGROUND } from "#/theme/colors";
import { shellWindowHost, type WindowHost } from "./windowHost";

// The colour the native window shows behind the page (while it loads and
// when it is resized faster than it paints).
export function windowBackgroundColor(mode: ThemeMode, style: ThemeStyle): string {
  const color = resolvePalette(mode, style).bg;
  return /^#[0-9a-f]{6}$/i.test(color) ? color : DARK_BACKGROUND;
}

export async function applyWindowBackground(
  mode: ThemeMode,
  style: ThemeStyle = parseStoredThemeStyle(loadThemeStyle()),
  host: WindowHost = shellWindowHost,
): Promise<boolean> {
  const label = host.ownLabel();
  if (!host.inShell() || !label) return false;
  try {
    await host.setBackgroundColor(label, windowBackgroundColor(mode, style));
    return true;
  } catch {
    return false;
  }
}
