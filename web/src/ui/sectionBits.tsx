// Small pieces the node page's sections share: a section's title row with
// its info button, a pill button and a chip.
import { useState, type CSSProperties, type ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

export function SectionTitle({ title, info, children, testId }: { title: string; info?: string; children?: ReactNode; testId?: string }) {
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
        <h3 data-testid={testId} style={{ margin: 0, fontSize: 15, fontWeight: 600, color: c.text }}>
          {title}
        </h3>
        {info ? (
          <button
            type="button"
            aria-expanded={open}
            aria-label={info}
            onClick={() => setOpen((v) => !v)}
            style={{
              width: 22,
              height: 22,
              borderRadius: 11,
              border: `1px solid ${c.border}`,
              background: "transparent",
              color: c.textSecondary,
              fontSize: 12,
              fontFamily: UI_FONT_FAMILY,
              cursor: "pointer",
              lineHeight: "20px",
              padding: 0,
            }}
          >
            i
          </button>
        ) : null}
        <div style={{ flex: 1 }} />
        {children}
      </div>
      {open && info ? (
        <div style={{ fontSize: 12.5, lineHeight: 1.6, color: c.textSecondary, background: c.card, border: `1px solid ${c.border}`, borderRadius: 8, padding: "8px 10px", maxWidth: 560 }}>{info}</div>
      ) : null}
    </div>
  );
}

export function PillButton(props: { label: string; onPress(): void; disabled?: boolean; active?: boolean; testId?: string; primary?: boolean; title?: string }) {
  const c = theme.colors;
  const style: CSSProperties = {
    padding: "5px 12px",
    borderRadius: 7,
    border: `1px solid ${props.primary ? c.accent : props.active ? c.accent : c.border}`,
    background: props.primary ? c.accent : props.active ? `color-mix(in srgb, ${c.accent} 14%, transparent)` : c.card,
    color: props.primary ? c.card : props.active ? c.accent : c.text,
    fontFamily: UI_FONT_FAMILY,
    fontSize: 12.5,
    fontWeight: props.primary || props.active ? 600 : 500,
    cursor: props.disabled ? "default" : "pointer",
    opacity: props.disabled ? 0.55 : 1,
    whiteSpace: "nowrap",
  };
  return (
    <button type="button" data-testid={props.testId} title={props.title} aria-pressed={props.active} disabled={props.disabled} onClick={props.onPress} style={style}>
      {props.label}
    </button>
  );
}

export function Badge({ text, tone = "muted", testId }: { text: string; tone?: "muted" | "accent" | "warn" | "error"; testId?: string }) {
  const c = theme.colors;
  const color = tone === "accent" ? c.accent : tone === "warn" ? c.blocked : tone === "error" ? c.failed : c.textSecondary;
  return (
    <span
      data-testid={testId}
      style={{ display: "inline-block", padding: "1px 8px", borderRadius: 10, fontSize: 11.5, fontWeight: 600, color, background: `color-mix(in srgb, ${color} 12%, transparent)`, whiteSpace: "nowrap" }}
    >
      {text}
    </span>
  );
}

export function Notice({ text, tone = "muted", testId }: { text: string; tone?: "muted" | "error"; testId?: string }) {
  const c = theme.colors;
  return (
    <div data-testid={testId} role={tone === "error" ? "alert" : "status"} style={{ fontSize: 13, lineHeight: 1.6, color: tone === "error" ? c.failed : c.textSecondary, padding: "6px 0" }}>
      {text}
    </div>
  );
}
