// Where a picker's menu opens: under its field when the rows fit there or
// there is at least as much room below as above, else above it; as wide as
// the field within 240..360 px and the screen, 8 px from every edge.
export const PICKER_MIN_WIDTH = 240;
export const PICKER_MAX_WIDTH = 360;
export const PICKER_MAX_HEIGHT = 320;
export const PICKER_MIN_BELOW = 120;
const EDGE = 8;
const CHROME = 12;
const SEARCH = 38;

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Placement {
  left: number;
  top: number;
  width: number;
  height: number;
  below: boolean;
}

export function pickerPlacement(field: Rect, viewport: { width: number; height: number }, rows: number, touch: boolean, maxWidth = PICKER_MAX_WIDTH): Placement {
  const width = Math.max(0, Math.min(Math.max(field.width, PICKER_MIN_WIDTH), maxWidth, viewport.width - 2 * EDGE));
  const left = Math.min(Math.max(field.left, EDGE), Math.max(EDGE, viewport.width - EDGE - width));
  const wanted = Math.min(CHROME + SEARCH + rows * (touch ? 44 : 34), PICKER_MAX_HEIGHT);
  const bottom = field.top + field.height;
  const roomBelow = viewport.height - EDGE - bottom;
  const roomAbove = field.top - EDGE;
  if (wanted <= roomBelow || roomBelow >= roomAbove) {
    const height = Math.min(wanted, Math.max(PICKER_MIN_BELOW, roomBelow));
    return { left, top: bottom, width, height, below: true };
  }
  const height = Math.min(wanted, roomAbove);
  return { left, top: field.top - height, width, height, below: false };
}

export interface PickerOption {
  value: string;
  label: string;
  subtitle?: string;
  keywords?: string;
  disabled?: boolean;
}

// The options the search keeps (label, subtitle or keywords containing the
// trimmed query, any case); the none entry always stays.
export function filterOptions(options: readonly PickerOption[], query: string, noneValue?: string): PickerOption[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...options];
  return options.filter((o) => o.value === noneValue || [o.label, o.subtitle ?? "", o.keywords ?? ""].some((s) => s.toLowerCase().includes(q)));
}

// The next enabled option from `from` in direction `step`, staying put at the ends.
export function stepHighlight(options: readonly PickerOption[], from: number, step: 1 | -1): number {
  for (let i = from + step; i >= 0 && i < options.length; i += step) if (!options[i].disabled) return i;
  return from;
}
