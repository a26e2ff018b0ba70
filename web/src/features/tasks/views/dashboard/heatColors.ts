// Heat-map colours that stay visible on the current background: each level's
// colour is mixed toward the text colour until its contrast with the
// background reaches the floor.
export const HEAT_MIN_CONTRAST = 3.12;

type Rgb = [number, number, number];

const parse = (hex: string): Rgb => {
  const h = hex.replace("#", "");
  const full = h.length === 3 ? [...h].map((c) => c + c).join("") : h.slice(0, 6);
  return [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16)) as Rgb;
};
const hex = (c: Rgb) => `#${c.map((v) => Math.round(v).toString(16).padStart(2, "0")).join("")}`;

const channel = (v: number) => {
  const s = v / 255;
  return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
};
const luminance = ([r, g, b]: Rgb) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);

export function contrastRatio(a: string, b: string): number {
  const la = luminance(parse(a));
  const lb = luminance(parse(b));
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

const mix = (a: Rgb, b: Rgb, t: number): Rgb => [0, 1, 2].map((i) => a[i] + (b[i] - a[i]) * t) as Rgb;

export function visibleOn(color: string, text: string, background: string, floor = HEAT_MIN_CONTRAST): string {
  if (contrastRatio(color, background) >= floor) return color;
  const from = parse(color);
  const to = parse(text);
  for (let step = 1; step <= 20; step++) {
    const candidate = hex(mix(from, to, step / 20));
    if (contrastRatio(candidate, background) >= floor) return candidate;
  }
  return text;
}

// Level 0 is the empty cell; 1–4 are the steps.
export const HEAT_BASE = ["#9be9a8", "#40c463", "#30a14e", "#216e39"] as const;

export const heatPalette = (text: string, background: string): string[] => HEAT_BASE.map((c) => visibleOn(c, text, background));
