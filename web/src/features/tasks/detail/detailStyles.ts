// Small shared looks of the detail's sections.
import type { CSSProperties } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

export const sectionLabel = (): CSSProperties => ({ fontSize: 12, color: theme.colors.textSecondary, marginBottom: 6 });
export const linkButton = (): CSSProperties => ({ border: "none", background: "transparent", color: theme.colors.accent, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer", padding: 0 });
export const textInput = (bad = false): CSSProperties => ({
  flex: "1 1 160px",
  minWidth: 0,
  boxSizing: "border-box",
  padding: "5px 9px",
  borderRadius: 8,
  border: `1px solid ${bad ? theme.colors.failed : theme.colors.border}`,
  background: theme.colors.bg,
  color: theme.colors.text,
  fontFamily: UI_FONT_FAMILY,
  fontSize: 12,
});
export const smallButton = (primary = false): CSSProperties => ({
  padding: "4px 10px",
  borderRadius: 7,
  border: `1px solid ${primary ? theme.colors.accent : theme.colors.border}`,
  background: primary ? theme.colors.accent : "transparent",
  color: primary ? theme.colors.card : theme.colors.textSecondary,
  fontFamily: UI_FONT_FAMILY,
  fontSize: 12,
  cursor: "pointer",
});
