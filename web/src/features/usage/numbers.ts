// How token counts and costs read on screen. Three forms on purpose: the
// ranking's compact form follows the screen language's own units (万, 亿),
// the agent badge always uses K/M/B, and cost is dollars.

type Unit = readonly [factor: number, suffix: string];

// Chinese units keep their leading blank; English ones join the number.
const ZH_UNITS: readonly Unit[] = [
  [1e4, " 万"],
  [1e8, " 亿"],
  [1e12, " 万亿"],
];
const EN_UNITS: readonly Unit[] = [
  [1e3, "K"],
  [1e6, "M"],
  [1e9, "B"],
  [1e12, "T"],
  [1e15, "Q"],
];

const roundTo = (value: number, decimals: number) => {
  const f = 10 ** decimals;
  return Math.round(value * f) / f;
};

// Trailing zeros dropped: 1.50 reads "1.5", 1.00 reads "1".
const plain = (value: number, decimals: number) => String(Number(value.toFixed(decimals)));

export function formatCompactTokens(value: number, language: "zh" | "en"): string {
  const units = language === "zh" ? ZH_UNITS : EN_UNITS;
  const v = Number.isFinite(value) && value > 0 ? value : 0;
  let index = -1;
  for (let i = 0; i < units.length; i += 1) if (v >= units[i][0]) index = i;
  if (index < 0) return Math.round(v).toLocaleString(language === "zh" ? "zh-CN" : "en-US");
  const [factor, suffix] = units[index];
  const quotient = v / factor;
  const decimals = quotient >= 100 ? 1 : 2;
  const rounded = roundTo(quotient, decimals);
  const next = units[index + 1];
  // 9999.99 万 would round to 10000 万: that is one of the next unit.
  if (next && rounded * factor >= next[0]) return `1${next[1]}`;
  return plain(rounded, decimals) + suffix;
}

const BADGE_UNITS: readonly Unit[] = [
  [1e3, "K"],
  [1e6, "M"],
  [1e9, "B"],
];

export function formatTokenCount(value: number): string {
  const v = Number.isFinite(value) && value > 0 ? value : 0;
  // 999.6 would read "1000": a thousand of a unit is one of the next.
  if (Math.round(v) < 1000) return String(Math.round(v));
  let index = 0;
  for (let i = 0; i < BADGE_UNITS.length; i += 1) if (v >= BADGE_UNITS[i][0]) index = i;
  for (;;) {
    const [factor, suffix] = BADGE_UNITS[index];
    let shown = roundTo(v / factor, 1);
    if (shown >= 100) shown = Math.round(v / factor);
    // "1000K" is one M; B is the largest unit, so 1500 B stays as it is.
    if (shown >= 1000 && index + 1 < BADGE_UNITS.length) {
      index += 1;
      continue;
    }
    return plain(shown, 1) + suffix;
  }
}

export function formatCostUsd(cost: number | null | undefined): string {
  if (typeof cost !== "number" || !Number.isFinite(cost) || cost <= 0) return "";
  if (cost < 0.01) return "<$0.01";
  if (cost < 100) return `$${cost.toFixed(2)}`;
  return `$${Math.round(cost)}`;
}
