import type { CSSProperties } from "react";

// A column filling its parent with its content in the middle: the loading
// view, empty states and window placeholders.
export const centredColumn: CSSProperties = {
  flex: 1,
  display: "flex",
  flexDirection: "column",
  alignItems: "center",
  justifyContent: "center",
};
