import { DARK_BACKGROUND, LIGHT_BACKGROUND } from "#/theme/colors";

export type ThemeMode = "light" | "dark";
export const THEME_STYLE_IDS = ["neutral", "warm-glow", "mist", "sage", "dusk"] as const;
export type ThemeStyle = (typeof THEME_STYLE_IDS)[number];

export interface Palette {
  bg: string;
  card: string;
  accent: string;
  glow: string | null;
  text: string;
  textSecondary: string;
  textMuted: string;
  border: string;
  running: string;
  failed: string;
  blocked: string;
  rest: string;
}

// Identity colours per style: background, card, accent, window glow.
const IDENTITY: Record<ThemeStyle, Record<ThemeMode, [string, string, string, string | null]>> = {
  neutral: { light: [LIGHT_BACKGROUND, "#ffffff", "#375ada", null], dark: [DARK_BACKGROUND, "#18181b", "#7c93ff", null] },
  "warm-glow": { light: ["#faf6f0", "#ffffff", "#9a5510", "#f8dab8"], dark: ["#141210", "#1c1916", "#f0b36a", "#ffbe82"] },
  mist: { light: ["#f3f6fa", "#ffffff", "#23599c", "#d0e0f6"], dark: ["#0f1318", "#161c23", "#76b1f8", "#82aff0"] },
  sage: { light: ["#f4f7f5", "#ffffff", "#236b52", "#cce4d6"], dark: ["#101412", "#161c19", "#6dc9a6", "#78be9b"] },
  dusk: { light: ["#f6f5f9", "#ffffff", "#5b46b5", "#ded6f4"], dark: ["#121116", "#191820", "#a995ff", "#a894e8"] },
};

const BASE: Record<ThemeMode, Omit<Palette, "bg" | "card" | "accent" | "glow">> = {
  light: {
    text: "#18181b",
    textSecondary: "#52525b",
    textMuted: "#a1a1aa",
    border: "#e4e4e7",
    running: "#15803d",
    failed: "#dc2626",
    blocked: "#d97706",
    rest: "#71717a",
  },
  dark: {
    text: "#f4f4f5",
    textSecondary: "#a1a1aa",
    textMuted: "#71717a",
    border: "#27272a",
    running: "#22c55e",
    failed: "#ef4444",
    blocked: "#f59e0b",
    rest: "#71717a",
  },
};

export function resolvePalette(mode: ThemeMode, style: ThemeStyle): Palette {
  const [bg, card, accent, glow] = IDENTITY[style][mode];
  return { ...BASE[mode], bg, card, accent, glow };
}
