// The node page's small shared pieces: cards, buttons and fact rows.
import type { CSSProperties, ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";

export function Card({ title, children, testId, aside }: { title?: string; children: ReactNode; testId?: string; aside?: ReactNode }) {
  const c = theme.colors;
  return (
    <section data-testid={testId} style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: "14px 16px", display: "flex", flexDirection: "column", gap: 10 }}>
      {title ? (
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <h3 style={{ margin: 0, flex: 1, fontSize: 13.5, fontWeight: 650, color: c.text }}>{title}</h3>
          {aside}
        </div>
      ) : null}
      {children}
    </section>
  );
}

export type ButtonKind = "primary" | "plain" | "danger";

export function buttonStyle(kind: ButtonKind, disabled = false): CSSProperties {
  const c = theme.colors;
  const colour = kind === "danger" ? c.failed : c.accent;
  return {
    padding: "6px 14px",
    borderRadius: 8,
    border: kind === "plain" ? `1px solid ${c.border}` : `1px solid ${colour}`,
    background: kind === "plain" ? "transparent" : kind === "danger" ? `color-mix(in srgb, ${colour} 10%, transparent)` : colour,
    color: kind === "plain" ? c.text : kind === "danger" ? colour : "#ffffff",
    fontFamily: "inherit",
    fontSize: 12.5,
    fontWeight: 600,
    cursor: disabled ? "default" : "pointer",
    opacity: disabled ? 0.5 : 1,
  };
}

export function Button({ kind = "plain", disabled, onClick, children, testId }: { kind?: ButtonKind; disabled?: boolean; onClick(): void; children: ReactNode; testId?: string }) {
  return (
    <button type="button" data-testid={testId} disabled={disabled} onClick={onClick} style={buttonStyle(kind, disabled)}>
      {children}
    </button>
  );
}

export function Notice({ tone, children, testId }: { tone: "success" | "warning" | "error" | "info"; children: ReactNode; testId?: string }) {
  const c = theme.colors;
  const colour = tone === "success" ? c.running : tone === "warning" ? c.blocked : tone === "error" ? c.failed : c.accent;
  return (
    <div role={tone === "error" ? "alert" : "status"} data-testid={testId} data-tone={tone} style={{ padding: "8px 12px", borderRadius: 8, fontSize: 12.5, lineHeight: 1.5, color: colour, background: `color-mix(in srgb, ${colour} 10%, transparent)`, whiteSpace: "pre-wrap" }}>
      {children}
    </div>
  );
}

export const inputStyle = (): CSSProperties => {
  const c = theme.colors;
  return { width: "100%", boxSizing: "border-box", padding: "7px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: "inherit", fontSize: 13, outline: "none" };
};
