// Text widths for the table planner, from one canvas kept for the page.
import type { MeasureText } from "./tableLayout";
import { UI_FONT_FAMILY } from "#/theme/fonts";

let context: CanvasRenderingContext2D | null | undefined;

export const measureWithCanvas: MeasureText = (text, fontPx) => {
  if (context === undefined) context = typeof document === "undefined" ? null : document.createElement("canvas").getContext("2d");
  // Without text metrics (no canvas), an estimate: CJK characters are
  // square, others about half as wide.
  if (!context) return Array.from(text).reduce((w, ch) => w + (ch.charCodeAt(0) > 0x2e80 ? fontPx : fontPx * 0.55), 0);
  context.font = `${fontPx}px ${UI_FONT_FAMILY}`;
  return context.measureText(text).width;
};
