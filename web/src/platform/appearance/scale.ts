export const FONT_STEPS = { small: ["小", 0.9], standard: ["标准", 1], large: ["大", 1.15], xlarge: ["特大", 1.3] } as const;
export const DENSITY_STEPS = {
  denser: ["更紧凑", 0.75],
  compact: ["紧凑", 0.85],
  standard: ["标准", 1],
  comfortable: ["宽松", 1.15],
} as const;
export type FontStep = keyof typeof FONT_STEPS;
export type DensityStep = keyof typeof DENSITY_STEPS;

export interface UiScalePrefs {
  font: FontStep | null;
  density: DensityStep | null;
}

export interface UiScale {
  font: FontStep;
  density: DensityStep;
  fontIsDefault: boolean;
  densityIsDefault: boolean;
  fontMultiplier: number;
  denseFontMultiplier: number;
  densityFactor: number;
  listDense: boolean;
  osFontScale: number;
}

const OS_SCALE_MIN = 0.85;
const OS_SCALE_MAX = 1.15;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
// 1.3 × 1.15 is 1.4949999… in binary; the epsilon lands it on 1.495.
const round3 = (x: number) => Math.round((x + Number.EPSILON) * 1000) / 1000;

const isFont = (v: unknown): v is FontStep => typeof v === "string" && Object.hasOwn(FONT_STEPS, v);
const isDensity = (v: unknown): v is DensityStep => typeof v === "string" && Object.hasOwn(DENSITY_STEPS, v);

export function parseStoredUiScale(text: string | null | undefined): UiScalePrefs {
  try {
    const v = JSON.parse(text ?? "null") as { font?: unknown; density?: unknown } | null;
    if (typeof v !== "object" || v === null || Array.isArray(v)) return { font: null, density: null };
    return { font: isFont(v.font) ? v.font : null, density: isDensity(v.density) ? v.density : null };
  } catch {
    return { font: null, density: null };
  }
}

export const serializeUiScale = (prefs: UiScalePrefs): string => JSON.stringify({ font: prefs.font, density: prefs.density });

// A field left out keeps its value; one that is not a step is the default.
export function mergeUiScalePrefs(current: UiScalePrefs, update: Partial<Record<keyof UiScalePrefs, unknown>>): UiScalePrefs {
  const next = { ...current };
  if ("font" in update) next.font = isFont(update.font) ? update.font : null;
  if ("density" in update) next.density = isDensity(update.density) ? update.density : null;
  return next;
}

export function resolveUiScale(prefs: UiScalePrefs, osFontScale = 1, wide = false): UiScale {
  const font = prefs.font ?? "standard";
  const density = prefs.density ?? (wide ? "denser" : "standard");
  const factor = FONT_STEPS[font][1];
  const product = clamp(factor * clamp(osFontScale, OS_SCALE_MIN, OS_SCALE_MAX), 0.8, 1.5);
  return {
    font,
    density,
    fontIsDefault: prefs.font === null,
    densityIsDefault: prefs.density === null,
    fontMultiplier: round3(product),
    denseFontMultiplier: round3(Math.min(product, Math.max(1.2, factor))),
    densityFactor: DENSITY_STEPS[density][1],
    listDense: density === "denser",
    osFontScale,
  };
}

export const scaledTextSize = (base: number, multiplier: number) => Math.round(base * multiplier * 2) / 2;
export const scaledSpacing = (base: number, factor: number) => Math.max(1, Math.round(base * factor));

export function uiScaleSummary(scale: UiScale, wide: boolean, language: "zh" | "en" = "zh"): string {
  const zh = language === "zh";
  const fontLabel = zh ? FONT_STEPS[scale.font][0] : ENGLISH_FONT[scale.font];
  const densityLabel = zh ? DENSITY_STEPS[scale.density][0] : ENGLISH_DENSITY[scale.density];
  const mark = (isDefault: boolean, wideDefault: boolean) =>
    !isDefault ? "" : zh ? (wideDefault ? "（宽屏默认）" : "（默认）") : wideDefault ? " (wide-screen default)" : " (default)";
  let text = `${fontLabel}${mark(scale.fontIsDefault, false)} · ${densityLabel}${mark(scale.densityIsDefault, wide)}`;
  const os = scale.osFontScale;
  if (Math.abs(os - 1) >= 0.005) {
    const s = os.toFixed(2);
    const cap = OS_SCALE_MAX.toFixed(2);
    if (os > OS_SCALE_MAX) {
      text += zh ? ` · 系统字体 ×${s}，只计入 ×${cap}；更大请选「大」「特大」` : ` · System font ×${s}, capped at ×${cap}; choose Large or Extra large for more`;
    } else {
      text += zh ? ` · 已叠加系统字体 ×${s}` : ` · Includes system font ×${s}`;
    }
  }
  return text;
}

const ENGLISH_FONT: Record<FontStep, string> = { small: "Small", standard: "Standard", large: "Large", xlarge: "Extra large" };
const ENGLISH_DENSITY: Record<DensityStep, string> = { denser: "Denser", compact: "Compact", standard: "Standard", comfortable: "Comfortable" };
