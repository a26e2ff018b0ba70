// A long message shows its first part and a toggle to unfold it; the
// toggle folds it again.
import { useState, type ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";
import { foldLongMessage, longMessageFoldLabel } from "./fold";

export function FoldedText({ text, children }: { text: string; children(shown: string): ReactNode }) {
  const [expanded, setExpanded] = useState(false);
  const fold = foldLongMessage(text, expanded);
  const label = longMessageFoldLabel(fold);
  if (!label) return <>{children(text)}</>;
  const c = theme.colors;
  return (
    <>
      {children(fold.text)}
      <button
        type="button"
        data-testid="chat-fold-toggle"
        aria-expanded={expanded}
        onClick={(e) => {
          e.stopPropagation();
          setExpanded(!expanded);
        }}
        style={{ display: "block", marginTop: 8, padding: 0, border: "none", background: "transparent", color: c.accent, font: "inherit", fontSize: 12.5, cursor: "pointer" }}
      >
        {label}
      </button>
    </>
  );
}
