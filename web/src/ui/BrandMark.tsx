// The program's mark: three agents joined on an accent tile. One drawing for
// every place it appears (entry screens, loading view, rail).
import { theme } from "#/platform/appearance/theme";

// Ink on the accent fill: the dark palettes' accents are light.
export const onAccent = (): string => (theme.themeMode() === "dark" ? "#141210" : "#ffffff");

export function BrandMark({ size = 36, accent, ink = onAccent() }: { size?: number; accent: string; ink?: string }) {
  return (
    <svg width={size} height={size} viewBox="0 0 36 36" aria-hidden="true" focusable="false" style={{ flex: "none", display: "block" }}>
      <rect width="36" height="36" rx="10" fill={accent} />
      <path d="M18 11.5L11.5 23h13z" fill="none" stroke={ink} strokeOpacity={0.55} strokeWidth={1.8} strokeLinejoin="round" />
      <circle cx="18" cy="11.5" r="3.6" fill={ink} />
      <circle cx="11.5" cy="23.5" r="3" fill={ink} />
      <circle cx="24.5" cy="23.5" r="3" fill={ink} />
    </svg>
  );
}
