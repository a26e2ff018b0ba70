// The entry screens' shared looks, read from the current palette at render
// time (the root rebuilds the screens when the theme changes).
import type { CSSProperties } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { onAccent } from "#/ui/BrandMark";

// A palette colour ("#rrggbb") at the given opacity.
export function tint(hex: string, alpha: number): string {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex);
  if (!m) return hex;
  const [r, g, b] = m.slice(1).map((h) => parseInt(h, 16));
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

export const isDark = (): boolean => theme.themeMode() === "dark";

export { onAccent } from "#/ui/BrandMark";

export function cardShadow(): string {
  return isDark() ? "0 24px 60px rgba(0, 0, 0, 0.45), 0 2px 6px rgba(0, 0, 0, 0.3)" : "0 24px 60px rgba(24, 24, 27, 0.08), 0 2px 6px rgba(24, 24, 27, 0.05)";
}

export const fieldLabelStyle = (): CSSProperties => ({ fontSize: 13, fontWeight: 600, color: theme.colors.text });

export function inputStyle(focused: boolean): CSSProperties {
  const c = theme.colors;
  return {
    boxSizing: "border-box",
    width: "100%",
    height: 40,
    padding: "0 12px",
    borderRadius: 10,
    border: `1px solid ${focused ? c.accent : c.border}`,
    boxShadow: focused ? `0 0 0 3px ${tint(c.accent, 0.18)}` : "none",
    outline: "none",
    background: isDark() ? tint("#000000", 0.18) : c.card,
    color: c.text,
    font: "inherit",
    fontSize: 14,
  };
}

export function linkButtonStyle(color = theme.colors.accent): CSSProperties {
  return {
    padding: 0,
    border: "none",
    background: "transparent",
    color,
    font: "inherit",
    fontSize: 13,
    cursor: "pointer",
  };
}

export function primaryButtonStyle(enabled: boolean): CSSProperties {
  const c = theme.colors;
  return {
    display: "inline-flex",
    alignItems: "center",
    justifyContent: "center",
    gap: 8,
    width: "100%",
    height: 42,
    border: "none",
    borderRadius: 10,
    background: c.accent,
    color: onAccent(),
    font: "inherit",
    fontSize: 14,
    fontWeight: 600,
    cursor: enabled ? "pointer" : "default",
    opacity: enabled ? 1 : 0.5,
  };
}

export function secondaryButtonStyle(): CSSProperties {
  const c = theme.colors;
  return {
    width: "100%",
    height: 40,
    borderRadius: 10,
    border: `1px solid ${c.border}`,
    background: "transparent",
    color: c.textSecondary,
    font: "inherit",
    fontSize: 13,
    cursor: "pointer",
  };
}

export const screenFont: CSSProperties = { fontFamily: UI_FONT_FAMILY, fontSize: 14, lineHeight: 1.5 };
