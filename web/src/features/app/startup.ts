// The steps every window takes before its root decides anything, and the
// ones that wait for the account view.
import { installLanguageRuntime } from "#/i18n/language";
import { shortcutCaptureActive } from "#/features/shortcuts/captureFlag";
import { connectZoom } from "#/platform/appearance/desktopZoom";
import { installWebScrollbarTheme } from "#/platform/appearance/installScrollbarTheme";
import { loadThemeMode, loadThemeStyle } from "#/platform/appearance/preferences";
import { theme } from "#/platform/appearance/theme";
import { setUiScalePrefs, loadUiScalePrefs } from "#/platform/appearance/uiScaleStore";
import { detectClientOs, onboardingLog } from "#/platform/diagnostics/onboarding";
import { applyWindowBackground } from "#/platform/windows/windowBackground";
import type { WindowDecision } from "./roles";

let appStartedRecorded = false;
let schemeFollowed = false;

// The system's light or dark choice, followed while the stored preference
// is "system".
export function followColorScheme(win: Window | undefined = (globalThis as { window?: Window }).window): void {
  if (schemeFollowed || !win?.matchMedia) return;
  schemeFollowed = true;
  try {
    const query = win.matchMedia("(prefers-color-scheme: dark)");
    query.addEventListener("change", (e) => theme.setSystemColorScheme(e.matches ? "dark" : "light"));
  } catch {
    // An engine without the query keeps the fallback mode.
  }
}

export function runStartSteps(w: WindowDecision): void {
  installLanguageRuntime();
  if (!appStartedRecorded) {
    appStartedRecorded = true;
    const platform = (globalThis as { __RAVO_SHELL__?: { platform?: unknown } }).__RAVO_SHELL__?.platform;
    try {
      onboardingLog.recordOnce("app_started", { stage: "app_started", outcome: "ok", os: detectClientOs(platform) });
    } catch {
      // Diagnostics only.
    }
  }
  followColorScheme();
  // Before the first frame, so it already has the stored look.
  const mode = loadThemeMode();
  const style = loadThemeStyle();
  if (mode) theme.setThemePreference(mode);
  if (style) theme.setThemeStyle(style);
  setUiScalePrefs(loadUiScalePrefs());
  if (w.inShell && w.role !== "tray" && w.role !== "imageViewer") {
    const mac = (globalThis as { __RAVO_SHELL__?: { platform?: unknown } }).__RAVO_SHELL__?.platform === "macos";
    // The shortcut recorder takes every key while it listens, zoom keys too.
    connectZoom(mac, shortcutCaptureActive);
  }
}

let viewStepsDone = false;

// Once the account view is on screen: the native window's colour follows
// the theme, and the scrollbars take the theme's colours.
export function runAccountViewSteps(): void {
  if (viewStepsDone) return;
  viewStepsDone = true;
  void applyWindowBackground(theme.themeMode(), theme.themeStyle());
  theme.onThemeChange((mode) => void applyWindowBackground(mode, theme.themeStyle()));
  installWebScrollbarTheme();
}
