// The pieces the voice settings' blocks share: a block, a labelled field
// and the page's control styles.
import type { ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";

export function Field({ label, children }: { label: string; children: ReactNode }) {
  const c = theme.colors;
  return (
    <label style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12, color: c.textSecondary }}>
      {label}
      {children}
    </label>
  );
}

export const Block = ({ children, testId, last }: { children: ReactNode; testId: string; last?: boolean }) => (
  <div data-testid={testId} style={{ padding: "14px 16px", borderBottom: last ? "none" : `1px solid ${theme.colors.border}`, display: "flex", flexDirection: "column", gap: 10 }}>
    {children}
  </div>
);

export function useStyles() {
  const c = theme.colors;
  return {
    input: { padding: "6px 8px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.bg, color: c.text, font: "inherit", fontSize: 13 } as const,
    button: { padding: "6px 12px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.card, color: c.text, font: "inherit", fontSize: 13, cursor: "pointer" } as const,
    primary: { padding: "6px 12px", borderRadius: 7, border: "none", background: c.accent, color: "#ffffff", font: "inherit", fontSize: 13, cursor: "pointer" } as const,
    title: { margin: 0, fontSize: 14, fontWeight: 600, color: c.text } as const,
    muted: { margin: 0, fontSize: 12, color: c.textMuted, lineHeight: 1.5 } as const,
  };
}

