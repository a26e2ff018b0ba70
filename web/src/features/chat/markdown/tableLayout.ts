// Column widths of a Markdown table in a pane of a given width: numbers stay
// narrow and right-aligned, long text gets the room, and a table that
// cannot fit scrolls sideways at widths where every column reads well.

export type ColumnKind = "numeric" | "long" | "ordinary";

export interface TableColumn {
  kind: ColumnKind;
  align: "left" | "right";
  width: number;
}

export interface TableLayout {
  scroll: boolean;
  columns: TableColumn[];
  width: number;
}

export interface TableLayoutOptions {
  compact: boolean;
  fontScale: number;
  borderWidth: number;
  contentWidth: number;
}

// Width in px of a text at a font size; the renderer measures with a
// canvas, tests hand in their own.
export type MeasureText = (text: string, fontPx: number) => number;

const BASE_FONT = 14;
const LONG_TEXT_OVER = 112;
const NUMBER = /^[-+]?[$¥€£]?\d[\d,]*(?:\.\d+)?%?$/;

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export const isNumericColumn = (cells: string[]): boolean => {
  const filled = cells.filter((c) => c.trim() !== "");
  return filled.length > 0 && filled.every((c) => NUMBER.test(c.trim()));
};

interface Sized {
  kind: ColumnKind;
  min: number;
  preferred: number;
  weight: number;
}

function sizeColumn(header: string, cells: string[], options: TableLayoutOptions, measure: MeasureText): Sized {
  const scale = clamp(options.fontScale, 0.8, 1.6);
  const padding = options.compact ? 10 : 12;
  const font = BASE_FONT * scale;
  const measured = Math.max(...[header, ...cells].map((c) => measure(c, font))) + 2 * padding;
  const kind: ColumnKind = isNumericColumn(cells) ? "numeric" : measured > LONG_TEXT_OVER * scale ? "long" : "ordinary";
  if (kind === "numeric") return { kind, min: 52 * scale, preferred: clamp(measured, 52 * scale, 84 * scale), weight: 0.25 };
  if (kind === "long") {
    const min = clamp(measured, 96 * scale, 132 * scale);
    return { kind, min, preferred: clamp(measured, min, (options.compact ? 228 : 260) * scale), weight: 3.2 };
  }
  return { kind, min: 56 * scale, preferred: clamp(measured, 56 * scale, 96 * scale), weight: 1 };
}

const column = (kind: ColumnKind, width: number): TableColumn => ({ kind, align: kind === "numeric" ? "right" : "left", width });

export function planTableLayout(rows: string[][], options: TableLayoutOptions, measure: MeasureText): TableLayout {
  const count = Math.max(0, ...rows.map((r) => r.length));
  const available = Math.max(0, options.contentWidth - options.borderWidth * (count + 1));
  const sized = Array.from({ length: count }, (_, i) =>
    sizeColumn(rows[0]?.[i] ?? "", rows.slice(1).map((r) => r[i] ?? ""), options, measure),
  );
  if (count === 1) return { scroll: false, columns: [column(sized[0].kind, available)], width: available };
  const minimum = sized.reduce((s, c) => s + c.min, 0);
  if (minimum > available) {
    const columns = sized.map((c) => column(c.kind, c.preferred));
    return { scroll: true, columns, width: columns.reduce((s, c) => s + c.width, 0) };
  }
  // First every column grows toward its preferred width, in proportion;
  // what is left after that goes by weight.
  const widths = sized.map((c) => c.min);
  let spare = available - minimum;
  const wanted = sized.reduce((s, c) => s + (c.preferred - c.min), 0);
  if (wanted > 0) {
    const share = Math.min(1, spare / wanted);
    sized.forEach((c, i) => (widths[i] += (c.preferred - c.min) * share));
    spare -= wanted * share;
  }
  if (spare > 0) {
    const weights = sized.map((c) => c.weight);
    if (!sized.some((c) => c.kind === "long")) {
      const last = sized.map((c) => c.kind).lastIndexOf("ordinary");
      if (last >= 0) weights[last] = 3;
    }
    const total = weights.reduce((s, w) => s + w, 0);
    widths.forEach((_, i) => (widths[i] += (spare * weights[i]) / total));
  }
  return { scroll: false, columns: sized.map((c, i) => column(c.kind, widths[i])), width: available };
}

// A status report drawn as a grid of cells: only while every column gets
// its share of the pane, else the table scrolls like any other.
export function reportTableLayout(columns: number, paneWidth: number): "grid" | "scroll" {
  const perColumn = columns <= 3 ? 64 : columns === 4 ? 62 : 76;
  return paneWidth >= columns * perColumn ? "grid" : "scroll";
}
